"""The sheets of many points on a Dask cluster: CSV files of lon,lat read
with dask.dataframe, each partition named by nomen on a worker.

    python3 dask_sheets.py 'points-*.csv' --scale 25000 --workers 4 -o 'sheets-*.csv'
    python3 dask_sheets.py 'points-*.csv' --scheduler tcp://scheduler:8786 -o 'sheets-*.csv'

Without --scheduler it starts a distributed.LocalCluster of --workers
processes on this machine; with it, the same code runs on that cluster
(each worker needs nomen installed). Nothing here or in nomen is specific
to a cluster: a partition is a pandas DataFrame, and nomen.names is an
ordinary function of its columns.
"""

import argparse

import dask.dataframe as dd
import pandas as pd

import nomen


def name_partition(frame, scale, spelling="cyrillic"):
    """A partition of lon, lat texts with the sheet column added. The
    coordinates stay texts, so that they are read exactly as
    `nomen sheet -i` reads the same file; a point that cannot be named gets
    an empty name, as the command line leaves its row."""
    out = frame.copy()
    names = nomen.names(frame["lon"].to_numpy(), frame["lat"].to_numpy(), scale, spelling=spelling,
                        errors="coerce")
    out[f"sheet_{scale}"] = names.filled("")
    return out


def sheets(paths, scale, spelling="cyrillic"):
    """The lazy dask DataFrame of the CSV files with their sheet column."""
    frame = dd.read_csv(paths, dtype={"lon": str, "lat": str}, keep_default_na=False)
    meta = frame._meta.assign(**{f"sheet_{scale}": pd.Series(dtype=object)})
    return frame.map_partitions(name_partition, scale, spelling, meta=meta)


def main():
    from distributed import Client, LocalCluster

    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("paths", help="CSV file(s) with lon and lat columns; a glob")
    p.add_argument("--scale", type=int, default=25000)
    p.add_argument("--workers", type=int, default=4, help="worker processes of the local cluster")
    p.add_argument("--scheduler", help="the address of a running cluster's scheduler instead")
    p.add_argument("-o", "--output", required=True, help="output CSV files, * the partition number")
    a = p.parse_args()
    if a.scheduler:
        client = Client(a.scheduler)
    else:
        client = Client(LocalCluster(n_workers=a.workers, threads_per_worker=1, processes=True))
    with client:
        sheets(a.paths, a.scale).to_csv(a.output, index=False)


if __name__ == "__main__":
    main()
