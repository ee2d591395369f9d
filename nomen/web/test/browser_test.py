#!/usr/bin/python3
"""The map page in a real browser (headless Chromium driven by Selenium),
against `nomen serve` and the command line as the reference.

With no network, as on a machine offline: the page loads with its offline
base map and no console error, a click shows the command line's sheets, a
search outlines the sheet where `nomen bounds` and cs2cs put it, a dropped
GPX lists `nomen cover`'s sheets and its GeoJSON download opens in ogrinfo,
and the permalink brings the view back. Screenshots go to --out.

    browser_test.py --nomen build/nomen/cli/nomen --out DIR
"""
import argparse
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

POINT = (37.6173, 55.7558)
TRACK = """<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<trk><name>across Moscow</name><trkseg>
<trkpt lat="55.70" lon="37.30"/><trkpt lat="55.76" lon="37.62"/><trkpt lat="55.95" lon="38.10"/>
</trkseg></trk></gpx>
"""

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def run(*cmd, stdin=None):
    return subprocess.run(cmd, input=stdin, capture_output=True, text=True, check=True).stdout


def wait(predicate, what, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = predicate()
            if value:
                return value
        except Exception:  # the page is between states
            pass
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def metres(a, b):
    """Metres between two (lon, lat) points a few metres apart."""
    m = 111320.0
    return math.hypot((a[1] - b[1]) * m, (a[0] - b[0]) * m * math.cos(math.radians(a[1])))


def cs2cs_to_wgs84(points, operation="5044"):
    """SK-42 (lon, lat) to WGS 84 by cs2cs with the parameters of the EPSG
    operation (a Helmert transformation, coordinate frame; cs2cs's +towgs84
    takes them position-vector, so with the rotations negated)."""
    pipeline = run("projinfo", "-k", "operation", "EPSG:" + operation, "-o", "PROJ", "-q", "--single-line")
    p = {k: float(v) for k, v in re.findall(r"\+(x|y|z|rx|ry|rz|s)=(-?[0-9.]+)", pipeline)}
    towgs84 = ",".join(str(v) for v in (p["x"], p["y"], p["z"], -p.get("rx", 0), -p.get("ry", 0), -p.get("rz", 0),
                                        p.get("s", 0)))
    out = run("cs2cs", "-f", "%.10f", "+proj=longlat", "+ellps=krass", "+towgs84=" + towgs84, "+no_defs",
              "+to", "+proj=longlat", "+datum=WGS84", "+no_defs",
              stdin="".join(f"{lon} {lat}\n" for lon, lat in points))
    return [tuple(float(v) for v in line.split()[:2]) for line in out.splitlines()]


def browser(download_dir, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1400,900", "--lang=en-US",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {"download.default_directory": download_dir,
                                              "download.prompt_for_download": False})
    driver_path = os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver") or "/usr/bin/chromedriver"
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": download_dir})
    return driver


def turned(lon, near):
    """The longitude moved by whole turns to lie nearest `near`."""
    return lon + 360 * round((near - lon) / 360)


def console_errors(driver):
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def ready(driver):
    wait(lambda: driver.execute_script(
        "return document.body.dataset.ready === '1' && document.body.dataset.pending === '0'"), "the page")


def settled(driver):
    time.sleep(0.1)
    wait(lambda: driver.execute_script("return document.body.dataset.pending === '0'"), "the requests")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nomen", required=True)
    ap.add_argument("--out", required=True, help="folder for the screenshots")
    args = ap.parse_args()
    nomen = args.nomen
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="browser_test_")
    server = subprocess.Popen([nomen, "serve", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    driver = None
    try:
        line = server.stdout.readline()
        base = re.search(r"http://\S+/", line).group(0)
        driver = browser(os.path.join(work, "downloads"), os.path.join(work, "profile"))

        # The page with no network: the offline outlines, the grid, no error,
        # nothing asked of any other host.
        driver.get(base + "#map=5/55.75580/37.61730")
        ready(driver)
        check(driver.execute_script("return nomenPage.gridLayer.getLayers().length") > 10, "the grid is drawn")
        check(driver.execute_script("return document.body.dataset.gridScale") == "500000",
              "zoom 5 draws the 1:500,000 grid")
        outside = driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name).filter(n => !n.startsWith(arguments[0]))",
            base)
        check(outside == [], f"nothing is fetched from elsewhere ({outside})")

        # A click at the point: every scale's name as the command line has it.
        driver.execute_script("nomenPage.map.setView([arguments[1], arguments[0]], 18, {animate: false})", *POINT)
        settled(driver)
        # A real click in the middle of the map, where the point now is.
        clicked = driver.execute_script("""
            const m = nomenPage.map, size = m.getSize(), el = m.getContainer(), r = el.getBoundingClientRect();
            const ll = m.containerPointToLatLng([size.x / 2, size.y / 2]);
            return [ll.lng, ll.lat, r.left + size.x / 2, r.top + size.y / 2];""")
        webdriver.ActionChains(driver).move_to_element_with_offset(
            driver.find_element(By.ID, "map"), 0, 0).click().perform()
        wait(lambda: driver.find_elements(By.CSS_SELECTOR, "#sheets tr"), "the point's sheets")
        settled(driver)
        check(metres(clicked[:2], POINT) < 1, f"the click is at the point ({clicked[:2]})")
        cli = {spelling: json.loads(run(nomen, "sheet", str(POINT[0]), str(POINT[1]), "--datum", "wgs84",
                                        "--format", "jsonl", *flags))
               for spelling, flags in (("cyrillic", []), ("latin", ["--latin"]))}
        shown = driver.execute_script("""
            const out = {};
            for (const tr of document.querySelectorAll('#sheets tr')) {
              const names = {};
              for (const b of tr.querySelectorAll('button.copy')) names[b.dataset.spelling] = b.dataset.name;
              out[tr.dataset.scale] = names;
            }
            return out;""")
        check(shown["25000"].get("cyrillic") == "N-37-4-В-а", f"1:25,000 is N-37-4-В-а ({shown['25000']})")
        for spelling in ("cyrillic", "latin"):
            differ = [s for s in shown if shown[s].get(spelling) != cli[spelling]["sheet_" + s]]
            check(len(shown) == 10 and not differ, f"every scale's {spelling} name is the command line's {differ}")
        driver.save_screenshot(os.path.join(args.out, "point.png"))

        # A search: the sheet outlined where `nomen bounds` says, moved to WGS 84.
        q = driver.find_element(By.ID, "q")
        q.clear()
        q.send_keys("n-37-4\n")
        wait(lambda: driver.find_element(By.ID, "sheet-name").text == "N-37-4", "the searched sheet")
        settled(driver)
        bounds = json.loads(run(nomen, "bounds", "N-37-4", "--format", "jsonl"))
        expected = cs2cs_to_wgs84([bounds[k] for k in ("nw", "ne", "se", "sw")])
        ring = driver.execute_script(
            "return nomenPage.selected.getLayers()[0].getLatLngs()[0].map(p => [p.lng, p.lat])")
        for key, corner in zip(("nw", "ne", "se", "sw"), expected):
            nearest = min(metres(corner, v) for v in ring)
            check(nearest < 0.1, f"the drawn {key} corner is cs2cs's to 0.1 m ({nearest:.4f} m)")
        centre = driver.execute_script("const c = nomenPage.map.getCenter(); return [c.lng, c.lat]")
        check(abs(centre[0] - 37.75) < 0.05 and abs(centre[1] - 55.83) < 0.05, f"the map went there ({centre})")

        # A dropped GPX at 1:100,000: the command line's cover, and its GeoJSON.
        driver.execute_script("const s = document.getElementById('scale'); s.value = '100000';"
                              "s.dispatchEvent(new Event('change'))")
        settled(driver)
        driver.execute_script("""
            const dt = new DataTransfer();
            dt.items.add(new File([arguments[0]], 'track.gpx', {type: 'application/gpx+xml'}));
            const map = document.getElementById('map');
            map.dispatchEvent(new DragEvent('dragover', {dataTransfer: dt, bubbles: true, cancelable: true}));
            map.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));""", TRACK)
        wait(lambda: driver.find_elements(By.ID, "cover-count"), "the cover")
        settled(driver)
        gpx = os.path.join(work, "track.gpx")
        with open(gpx, "w") as f:
            f.write(TRACK)
        cover = run(nomen, "cover", "--scale", "100000", "--format", "csv", gpx).splitlines()[1:]
        want = [row.split(",")[0] for row in cover]
        listed = driver.execute_script(
            "return [...document.querySelectorAll('#cover-sheets button')].map(b => b.dataset.sheet)")
        check(listed == want and len(want) > 1, f"the dropped GPX lists nomen cover's sheets ({listed} vs {want})")
        driver.find_element(By.CSS_SELECTOR, "button[data-format=geojson]").click()
        layer = os.path.join(work, "downloads", "sheets-100000.geojson")
        wait(lambda: os.path.exists(layer) and os.path.getsize(layer) > 0, "the GeoJSON download")
        info = run("ogrinfo", "-ro", "-so", "-al", layer)
        check(f"Feature Count: {len(want)}" in info and "WGS 84" in info,
              "the downloaded GeoJSON opens in ogrinfo with every sheet, in WGS 84")

        # Drawing with the mouse on leaflet-draw's tools, a box and then a
        # polygon over Moscow at 1:100,000: each lists `nomen cover`'s sheets of
        # the shape drawn, and every download of the polygon's cover opens.
        driver.execute_script("nomenPage.map.setView([55.75, 37.6], 9, {animate: false})")
        settled(driver)
        map_element = driver.find_element(By.ID, "map")

        def offset(lon, lat):
            """The point's offset from the map's centre in pixels, as Selenium
            moves the mouse."""
            return driver.execute_script("""
                const m = nomenPage.map, p = m.latLngToContainerPoint([arguments[1], arguments[0]]), s = m.getSize();
                return [Math.round(p.x - s.x / 2), Math.round(p.y - s.y / 2)];""", lon, lat)

        def drawn_cover(what):
            wait(lambda: driver.execute_script(
                "return document.getElementById('cover-count') && nomenPage.coverBody() !== arguments[0]"), what,
                timeout=20)
            settled(driver)
            body = driver.execute_script("return nomenPage.coverBody()")
            path = os.path.join(work, "drawn.geojson")
            with open(path, "w") as f:
                f.write(body)
            csv = run(nomen, "cover", "--scale", "100000", "--format", "csv", path)
            listed = driver.execute_script(
                "return [...document.querySelectorAll('#cover-sheets button')].map(b => b.dataset.sheet)")
            want = [row.split(",")[0] for row in csv.splitlines()[1:]]
            return body, csv, listed, want

        before = driver.execute_script("return nomenPage.coverBody()")
        driver.find_element(By.CSS_SELECTOR, "a.leaflet-draw-draw-rectangle").click()
        (x0, y0), (x1, y1) = offset(37.25, 55.92), offset(37.95, 55.55)
        webdriver.ActionChains(driver).move_to_element_with_offset(map_element, x0, y0).click_and_hold() \
            .move_to_element_with_offset(map_element, (x0 + x1) // 2, (y0 + y1) // 2) \
            .move_to_element_with_offset(map_element, x1, y1).release().perform()
        body, _, listed, want = drawn_cover("the box's cover")
        check(body != before and json.loads(body)["geometry"]["type"] == "Polygon", "a box is drawn with the mouse")
        check(listed == want and len(want) >= 4, f"the drawn box lists nomen cover's sheets ({listed} vs {want})")

        before = body
        driver.find_element(By.CSS_SELECTOR, "a.leaflet-draw-draw-polygon").click()
        vertices = [(37.3, 55.6), (37.9, 55.65), (38.05, 55.95), (37.5, 55.85)]
        for lon, lat in vertices + vertices[:1]:
            x, y = offset(lon, lat)
            webdriver.ActionChains(driver).move_to_element_with_offset(map_element, x, y).click().perform()
            time.sleep(0.4)
        body, csv, listed, want = drawn_cover("the polygon's cover")
        ring = json.loads(body)["geometry"]["coordinates"][0]
        check(len(ring) == 5 and all(metres(v, w) < 2000 for v, w in zip(ring, vertices)),
              f"a polygon is drawn with the mouse ({ring})")
        check(listed == want and len(want) >= 4, f"the drawn polygon lists nomen cover's sheets ({listed} vs {want})")
        downloads = {}
        for f in ("kml", "gpkg", "csv"):
            driver.find_element(By.CSS_SELECTOR, f"button[data-format={f}]").click()
            path = os.path.join(work, "downloads", "sheets-100000." + f)
            wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0 and
                 not os.path.exists(path + ".crdownload"), f"the {f} download")
            time.sleep(0.2)
            downloads[f] = path
        for f in ("kml", "gpkg"):
            info = run("ogrinfo", "-ro", "-so", "-al", downloads[f])
            check(f"Feature Count: {len(want)}" in info and "WGS 84" in info,
                  f"the downloaded {f} opens in ogrinfo with every sheet, in WGS 84")
        with open(downloads["csv"], encoding="utf-8") as f:
            check(f.read() == csv, "the downloaded CSV is nomen cover --format csv's")

        # The permalink brings the view back: centre, zoom, scale, sheet, language.
        driver.execute_script("const s = document.getElementById('lang'); s.value = 'ru';"
                              "s.dispatchEvent(new Event('change'))")
        link = driver.find_element(By.ID, "permalink").get_attribute("href")
        view = driver.execute_script("const m = nomenPage.map, c = m.getCenter(); return [m.getZoom(), c.lat, c.lng]")
        errors = console_errors(driver)
        driver.get("about:blank")
        driver.get(link)
        ready(driver)
        again = driver.execute_script("const m = nomenPage.map, c = m.getCenter(); return [m.getZoom(), c.lat, c.lng]")
        check(again[0] == view[0] and abs(again[1] - view[1]) < 1e-4 and abs(again[2] - view[2]) < 1e-4,
              f"the permalink gives the same view ({view} and {again})")
        check(driver.find_element(By.ID, "scale").get_attribute("value") == "100000", "and the scale")
        check(driver.find_element(By.ID, "sheet-name").text == "N-37-4", "and the sheet")
        check(driver.execute_script("return document.documentElement.lang") == "ru" and
              driver.find_element(By.CSS_SELECTOR, "#search button").text == "Найти", "and the language")
        errors += console_errors(driver)

        # The picture of the README: the 1:100,000 grid over Moscow, the
        # sheet of its centre outlined and the centre's sheets listed.
        driver.get("about:blank")
        driver.get(base + "#map=8/55.75580/37.61730&scale=100000&sheet=N-37-4")
        ready(driver)
        webdriver.ActionChains(driver).move_to_element_with_offset(
            driver.find_element(By.ID, "map"), 0, 0).click().perform()
        wait(lambda: driver.find_elements(By.CSS_SELECTOR, "#sheets tr"), "the centre's sheets")
        settled(driver)
        time.sleep(0.3)
        driver.save_screenshot(os.path.join(args.out, "moscow-100000.png"))
        errors += console_errors(driver)
        check(errors == [], f"no console error in all of the above ({errors})")

        # A wrong name: the command line's message.
        q = driver.find_element(By.ID, "q")
        q.send_keys("N-37-145\n")
        wait(lambda: driver.find_element(By.ID, "message").is_displayed(), "the message")
        cli_message = subprocess.run([nomen, "bounds", "N-37-145"], capture_output=True, text=True).stderr.strip()
        check("nomen: " + driver.find_element(By.ID, "message").text == cli_message,
              f"a wrong name gets the command line's message ({cli_message})")
        console_errors(driver)  # the refused search's 400, which was asked for

        # 180°: a view centred on it draws the sheets of both sides side by
        # side, whichever side the map's centre is on.
        for centre in (180, -180):
            driver.get("about:blank")
            driver.get(base + f"#map=4/66.00000/{centre}.00000&scale=1000000&lang=en")
            ready(driver)
            drawn = driver.execute_script("""
                const out = {};
                for (const l of nomenPage.gridLayer.getLayers()) {
                  const lons = l.getLatLngs()[0].map(p => p.lng);
                  out[l.feature.properties.name] = [Math.min(...lons), Math.max(...lons)];
                }
                return out;""")
            west, east = drawn.get("Q-59,60"), drawn.get("Q-1,2")
            c = driver.execute_script("return nomenPage.map.getCenter().lng")
            check(west is not None and east is not None and abs(west[1] - east[0]) < 0.01 and
                  west[0] < c < east[1], f"Q-59,60 and Q-1,2 are drawn side by side about {c} ({west}, {east})")
            if centre == 180:
                time.sleep(0.3)
                driver.save_screenshot(os.path.join(args.out, "antimeridian-1000000.png"))
        errors = console_errors(driver)

        # The click panel on either side of 180°: the command line's sheets.
        for lon, lat in ((179.9, 65.0), (-179.9, 65.0)):
            # The second view is centred past 180° (as the map runs on), the
            # point at -179.9° is drawn there.
            view_lon = lon if lon > 0 else lon + 360
            driver.execute_script("nomenPage.map.setView([arguments[1], arguments[0]], 18, {animate: false})",
                                  view_lon, lat)
            settled(driver)
            clicked = driver.execute_script("""
                const m = nomenPage.map, s = m.getSize(), ll = m.containerPointToLatLng([s.x / 2, s.y / 2]);
                return [((ll.lng + 180) % 360 + 360) % 360 - 180, ll.lat];""")
            webdriver.ActionChains(driver).move_to_element_with_offset(
                driver.find_element(By.ID, "map"), 0, 0).click().perform()
            wait(lambda: driver.find_element(By.ID, "wgs84").text.endswith("W" if lon < 0 else "E"), "the panel")
            settled(driver)
            check(metres(clicked, (lon, lat)) < 1, f"the click is at {lon}° ({clicked})")
            cli = json.loads(run(nomen, "sheet", f"{clicked[0]:.7f}", f"{clicked[1]:.7f}", "--datum", "wgs84",
                                 "--format", "jsonl"))
            shown = driver.execute_script("""
                const out = {};
                for (const tr of document.querySelectorAll('#sheets tr'))
                  out[tr.dataset.scale] = tr.querySelector('button.name').dataset.sheet;
                return out;""")
            differ = [k for k in shown if shown[k] != cli["sheet_" + k]]
            check(len(shown) == 10 and not differ, f"the panel at {lon}° has the command line's sheets {differ}")

        # Drawn corners agree with cs2cs: combined sheets north of 60° and
        # 76°, a southern sheet, a sheet beside 180°, each with the
        # transformation the command line names there.
        for name in ("Q-37-99,100", "T-37,38,39,40", "I-19-51 (Ю. П.)", "N-60-12"):
            q = driver.find_element(By.ID, "q")
            q.clear()
            q.send_keys(name + "\n")
            wait(lambda: driver.find_element(By.ID, "sheet-name").text == name, name)
            settled(driver)
            bounds = json.loads(run(nomen, "bounds", name, "--format", "jsonl"))
            where = json.loads(run(nomen, "sheet", str(bounds["centre_lon"]), str(bounds["centre_lat"]), "--datum",
                                   "wgs84", "--format", "jsonl"))
            operation = re.search(r"EPSG:([0-9]+)", where["datum"]).group(1)
            expected = cs2cs_to_wgs84([bounds[k] for k in ("nw", "ne", "se", "sw")], operation)
            ring = driver.execute_script(
                "return nomenPage.selected.getLayers()[0].getLatLngs()[0].map(p => [p.lng, p.lat])")
            worst = max(min(metres((turned(corner[0], v[0]), corner[1]), v) for v in ring) for corner in expected)
            check(worst < 0.1, f"{name}'s drawn corners are cs2cs's (EPSG:{operation}) to 0.1 m ({worst:.4f} m)")
        errors += console_errors(driver)
        check(errors == [], f"no console error about 180° ({errors})")
    finally:
        if driver:
            driver.quit()
        server.send_signal(signal.SIGINT)
        try:
            rc = server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            rc = None
        check(rc == 0, f"Ctrl+C stops the server cleanly (status {rc})")
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
