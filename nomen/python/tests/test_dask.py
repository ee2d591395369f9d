"""The Dask example on a distributed.LocalCluster of 1, 2 and 4 worker
processes: its sheets equal `nomen sheet -i` on the same CSV files, row for
row. Exit status 77 (a skip) when Dask is missing."""

import os
import random
import sys
import tempfile
import unittest

try:
    import dask.dataframe  # noqa: F401
    from distributed import Client, LocalCluster
except ImportError as e:
    print(f"skipped: {e.name} is not installed (Debian: python3-dask, python3-distributed)")
    sys.exit(77)

here = os.path.dirname(__file__)
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "examples"))
from test_module import cli_csv, sample_points  # noqa: E402

import dask_sheets  # noqa: E402


class LocalClusterSheets(unittest.TestCase):
    def test_as_the_command_line_on_1_2_and_4_workers(self):
        points = sample_points(24000, seed=7)
        random.Random(3).shuffle(points)
        points.insert(100, ("37.5", "95"))  # refused: an empty name, as the command line leaves it
        with tempfile.TemporaryDirectory() as d:
            files = []
            for k in range(3):
                path = os.path.join(d, f"points-{k}.csv")
                with open(path, "w") as f:
                    f.write("lon,lat\n" + "".join(f"{a},{b}\n" for a, b in points[k::3]))
                files.append(path)
            want = []
            for path in files:
                with open(path) as f:
                    want += [r["sheet_25000"] for r in cli_csv("sheet", "-i", "-", "--scale", "25000",
                                                               input=f.read(), check=False)]
            for workers in (1, 2, 4):
                with self.subTest(workers=workers), \
                        LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                     dashboard_address=None) as cluster, Client(cluster):
                    frame = dask_sheets.sheets(os.path.join(d, "points-*.csv"), 25000)
                    self.assertGreaterEqual(frame.npartitions, 1)
                    got = frame.compute()
                    self.assertEqual(len(cluster.scheduler_info["workers"]), workers)
                    self.assertEqual(got["sheet_25000"].tolist(), want)


if __name__ == "__main__":
    unittest.main(verbosity=2)
