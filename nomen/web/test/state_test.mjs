// The page's own logic: the view in the URL, the scale for a zoom, the box
// of a view, coordinates and language.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  DEFAULT_STATE, besideView, formatDegrees, formatMetres, formatState, labelPoint, nearLon, parseState, pickLanguage,
  scaleForZoom, viewBox,
} from '../page/state.js';

// The sizes the server's /api/scales gives.
const SCALES = [
  [1000000, 6], [500000, 3], [300000, 2], [200000, 1], [100000, 0.5], [50000, 0.25], [25000, 0.125],
  [10000, 0.0625], [5000, 0.03125], [2000, 0.0104167],
].map(([scale, width]) => ({ scale, width, height: width * 2 / 3 }));

test('a view survives the URL', () => {
  const view = { ...DEFAULT_STATE, zoom: 9, lat: 55.75, lon: 37.62, scale: 100000, sheet: 'N-37-4-В-а',
    spelling: 'latin', lang: 'ru', base: 'osm' };
  const hash = formatState(view);
  assert.match(hash, /^#map=9\/55\.75000\/37\.62000&/);
  assert.deepEqual(parseState(hash), view);
  // Defaults are left out of the link.
  assert.equal(formatState({ ...DEFAULT_STATE }), '#map=5/55.75580/37.61730');
});

test('a malformed URL keeps the defaults', () => {
  for (const hash of ['', '#', '#map=9/95/37', '#map=x/1/2', '#map=9/55', '#scale=7&spelling=greek&lang=de&base=x',
    '#sheet=' + 'N'.repeat(65), '#map=99/55/37']) {
    assert.deepEqual(parseState(hash), { ...DEFAULT_STATE }, hash);
  }
});

test('the grid follows the zoom from 1:1,000,000 to 1:10,000', () => {
  const at = (zoom) => scaleForZoom(zoom, SCALES);
  assert.equal(at(1), 1000000);
  assert.equal(at(4), 1000000);
  assert.equal(at(5), 500000);
  assert.equal(at(7), 200000);
  assert.equal(at(8), 100000);
  assert.equal(at(9), 50000);
  assert.equal(at(10), 25000);
  assert.equal(at(11), 10000);
  // 1:5,000 and 1:2,000 (and 1:300,000) only when chosen.
  assert.equal(at(18), 10000);
  // Each zoom step in keeps the scale or makes it larger.
  for (let z = 1; z < 18; ++z) assert.ok(at(z + 1) <= at(z), `zoom ${z}`);
});

test('the box of a view', () => {
  assert.deepEqual(viewBox(37, 55, 38, 56), [37, 55, 38, 56]);
  // Wider than the world, beyond the poles.
  assert.deepEqual(viewBox(-400, -100, 400, 100), [-180, -90, 180, 90]);
  // A view moved a world to the east.
  assert.deepEqual(viewBox(397, 55, 398, 56), [37, 55, 38, 56]);
  // Across 180°: the west east of the east.
  assert.deepEqual(viewBox(170, 60, 190, 70), [170, 60, -170, 70]);
  assert.deepEqual(viewBox(170, 60, 180, 70), [170, 60, 180, 70]);
});

test('coordinates for reading', () => {
  assert.equal(formatDegrees(55.7558, 'lat'), '55.755800° N');
  assert.equal(formatDegrees(-33.5, 'lat', 2), '33.50° S');
  assert.equal(formatDegrees(-0.25, 'lon'), '0.250000° W');
  assert.equal(formatMetres(6181123.4564), '6\u202f181\u202f123.456 m');
  assert.equal(formatMetres(-12.5), '−12.500 m');
});

test('the language and the label point', () => {
  assert.equal(pickLanguage(['ru-RU', 'en']), 'ru');
  assert.equal(pickLanguage(['de-DE', 'en-GB']), 'en');
  assert.equal(pickLanguage([]), 'en');
  assert.deepEqual(labelPoint({ coordinates: [[[37, 55], [38, 55], [38, 56], [37, 56], [37, 55]]] }), [37.5, 55.5]);
});

test('outlines near 180° are drawn beside the view', () => {
  const ring = (w, e) => [[w, 60], [e, 60], [e, 64], [w, 64], [w, 60]];
  const lons = (g) => g.coordinates[0].map(([lon]) => lon);
  // West of 180° (Q-59,60) and east of it (Q-1,2) side by side in a view
  // centred on 180°, on either of its sides.
  const west = { type: 'Polygon', coordinates: [ring(168, 180)] };
  const east = { type: 'Polygon', coordinates: [ring(-180, -168)] };
  assert.deepEqual(lons(besideView(east, 180)), [180, 192, 192, 180, 180]);
  assert.deepEqual(lons(besideView(west, 180)), [168, 180, 180, 168, 168]);
  assert.deepEqual(lons(besideView(west, -180)), [-192, -180, -180, -192, -192]);
  // An outline the datum shift took past 180° on one edge only is made
  // whole, not drawn round the world.
  const split = { type: 'Polygon', coordinates: [[[174, 60], [-179.998, 60], [-179.998, 64], [174, 64], [174, 60]]] };
  assert.deepEqual(lons(besideView(split, 179)), [174, 180.002, 180.002, 174, 174]);
  assert.deepEqual(lons(besideView(split, -179)), [-186, -179.998, -179.998, -186, -186]);
  // Far from 180° nothing moves; features and points too.
  const moscow = { type: 'Feature', properties: { name: 'N-37' }, geometry: { type: 'Polygon', coordinates: [ring(36, 42)] } };
  assert.deepEqual(besideView({ type: 'FeatureCollection', features: [moscow] }, 37).features[0], moscow);
  assert.equal(nearLon(-179.9, 179), 180.1);
  assert.equal(nearLon(179.9, -179), -180.1);
  assert.equal(nearLon(37.6, 37), 37.6);
});
