// The map page of `nomen serve`. Every sheet name, outline and cover comes
// from the server's JSON API; this file only draws what it answers and keeps
// the view in the URL.
import {
  AUTO_SCALES, besideView, formatDegrees, formatMetres, formatState, labelPoint, nearLon, parseState, pickLanguage,
  scaleForZoom, viewBox,
} from './state.js';
import { word } from './i18n.js';

const state = parseState(location.hash);
state.lang = state.lang || pickLanguage(navigator.languages);
let scales = [];
let maxSheets = 0;
let lastPoint = null; // the last point answer, redrawn when the language changes
let lastSheet = null;
let lastCover = null;
let lastCoverShapes = null; // the cover's outlines as the server gave them
let coverBody = null;
// The most sheets the page draws as a grid: more are refused by the page
// (zoom in), well below the server's cap, which is the command line's.
const MAX_DRAWN = 5000;
// The most cover sheets listed by name on the page (all are in the downloads).
const MAX_LISTED = 2000;

const $ = (id) => document.getElementById(id);
const t = (key) => word(state.lang, key);

// Element helper: el('td', {class: 'x'}, 'text', child, ...).
function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'onclick') e.addEventListener('click', v);
    else if (v !== null && v !== undefined) e.setAttribute(k, v);
  }
  for (const c of children) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  return e;
}

// Requests in flight, for the tests to wait on (body[data-pending]).
let pending = 0;
function busy(delta) {
  pending += delta;
  document.body.dataset.pending = String(pending);
}

class ApiError extends Error {}

async function api(path, params, init) {
  busy(1);
  try {
    const r = await fetch(`${path}?${new URLSearchParams(params)}`, init);
    if (!r.ok) {
      let message = r.statusText;
      try {
        message = (await r.json()).error;
      } catch (_) {
        // not a JSON answer: the status text stands
      }
      throw new ApiError(message);
    }
    return r;
  } finally {
    busy(-1);
  }
}

function showMessage(text) {
  $('message').hidden = !text;
  $('message').textContent = text || '';
}

// Failures are shown on the page; a request superseded by a newer one is
// dropped quietly.
function reported(promise) {
  return promise.catch((e) => {
    if (e.name === 'AbortError') return;
    showMessage(e instanceof ApiError ? e.message : String(e.message || e));
  });
}

// --- the map and its layers -------------------------------------------------

const map = L.map('map', { worldCopyJump: true, minZoom: 1 }).setView([state.lat, state.lon], state.zoom);
map.createPane('base').style.zIndex = 250;
map.createPane('grid').style.zIndex = 420;
map.createPane('selected').style.zIndex = 430;

// The offline base: Natural Earth's country outlines, drawn from a file the
// server holds. The online one, OpenStreetMap's tiles, only when chosen: with
// no network every tile would fail.
const outlines = L.layerGroup();
const osm = L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {
  maxZoom: 19,
  attribution: '&copy; OpenStreetMap contributors',
});
const baseRenderer = L.canvas({ pane: 'base' });
const gridLayer = L.geoJSON(null, {
  pane: 'grid',
  interactive: false,
  style: { color: '#b03a2e', weight: 1.2, fill: false },
}).addTo(map);
const labels = L.layerGroup().addTo(map);
const selected = L.geoJSON(null, {
  pane: 'selected',
  interactive: false,
  style: { color: '#1f5fbf', weight: 3, fillColor: '#1f5fbf', fillOpacity: 0.08 },
}).addTo(map);
const coverLayer = L.featureGroup().addTo(map);
const pointLayer = L.layerGroup().addTo(map);

const baseLayers = {};
function buildLayerControl() {
  if (buildLayerControl.control) buildLayerControl.control.remove();
  for (const k of Object.keys(baseLayers)) delete baseLayers[k];
  baseLayers[t('outlines')] = outlines;
  baseLayers[t('osm')] = osm;
  buildLayerControl.control = L.control.layers(baseLayers, null, { position: 'topright' }).addTo(map);
}
(state.base === 'osm' ? osm : outlines).addTo(map);
map.on('baselayerchange', (e) => {
  state.base = e.layer === osm ? 'osm' : 'outline';
  updateHash();
});

async function loadOutlines() {
  const r = await api('data/countries-50m.json', {});
  const topo = await r.json();
  // Outlines that run across 180° (Chukotka, Fiji) made continuous, as the
  // grid's are; and a copy a turn to either side, so that a view across
  // 180° has land on both sides, as the grid has sheets there.
  const countries = besideView(topojson.feature(topo, topo.objects.countries), 0);
  for (const turn of [-360, 0, 360]) {
    L.geoJSON(countries, {
      renderer: baseRenderer,
      pane: 'base',
      interactive: false,
      coordsToLatLng: ([lon, lat]) => L.latLng(lat, lon + turn),
      style: { color: '#8a8a8a', weight: 0.7, fillColor: '#f3efe4', fillOpacity: 1 },
    }).addTo(outlines);
  }
}

// --- the grid of the view ---------------------------------------------------

function currentScale() {
  return state.scale === 'auto' ? scaleForZoom(map.getZoom(), scales) : state.scale;
}

let gridRequest = null;
async function refreshGrid() {
  if (!scales.length) return;
  const b = map.getBounds();
  const box = viewBox(b.getWest(), b.getSouth(), b.getEast(), b.getNorth());
  const scale = currentScale();
  const size = scales.find((s) => s.scale === scale);
  const lonSpan = box[0] <= box[2] ? box[2] - box[0] : box[2] - box[0] + 360;
  const estimate = (Math.floor(lonSpan / size.width) + 2) * (Math.floor((box[3] - box[1]) / size.height) + 2);
  if (gridRequest) gridRequest.abort();
  if (estimate > Math.min(MAX_DRAWN, maxSheets)) {
    gridLayer.clearLayers();
    labels.clearLayers();
    $('grid-status').textContent = `${size.scale_text}: ${t('zoomIn')}`;
    return;
  }
  gridRequest = new AbortController();
  const r = await api('/api/sheets', { bbox: box.join(','), scale, spelling: state.spelling },
    { signal: gridRequest.signal });
  const fc = await r.json();
  gridLayer.clearLayers();
  labels.clearLayers();
  // Drawn beside the view: across 180° the sheets of both sides side by side.
  const drawn = besideView(fc, map.getCenter().lng);
  gridLayer.addData(drawn);
  if (drawn.features.length <= 400) {
    for (const f of drawn.features) {
      const [lon, lat] = labelPoint(f.geometry);
      const html = el('span', {}, f.properties.name);
      L.marker([lat, lon], {
        icon: L.divIcon({ className: 'sheet-label', html, iconSize: [0, 0] }),
        interactive: false,
        keyboard: false,
      }).addTo(labels);
    }
  }
  $('grid-status').textContent = `${size.scale_text}: ${fc.features.length} ${t('count')}`;
  document.body.dataset.gridScale = String(scale);
}

// --- a point ----------------------------------------------------------------

function copyButton(text, label) {
  return el('button', {
    class: 'copy', type: 'button', title: text, 'data-name': text, 'data-spelling': label,
    onclick: (e) => {
      const b = e.currentTarget;
      navigator.clipboard.writeText(text).then(() => { b.textContent = t('copied'); }, () => {});
    },
  }, label === 'cyrillic' ? 'Кир' : label === 'latin' ? 'Lat' : 'old');
}

function nameButton(sheet) {
  return el('button', {
    class: 'name', type: 'button', 'data-sheet': sheet.names.cyrillic,
    onclick: () => reported(selectSheet(sheet.names.cyrillic, true)),
  }, sheet.name);
}

function renderPoint(p) {
  const section = $('point');
  section.replaceChildren();
  if (!p) {
    section.hidden = true;
    return;
  }
  section.hidden = false;
  const coords = el('table', {},
    el('tr', {}, el('th', {}, t('wgs84')),
      el('td', { id: 'wgs84' }, `${formatDegrees(p.wgs84.lat, 'lat')} ${formatDegrees(p.wgs84.lon, 'lon')}`)),
    el('tr', {}, el('th', {}, t('sk42')),
      el('td', { id: 'sk42' }, `${formatDegrees(p.sk42.lat, 'lat')} ${formatDegrees(p.sk42.lon, 'lon')}`)),
    el('tr', {}, el('th', {}, t('grid')),
      el('td', { id: 'gk' }, `${t('zone')} ${p.grid.zone}: X ${formatMetres(p.grid.x)}, Y ${formatMetres(p.grid.y)}`,
        el('br'), el('span', { class: 'names' }, p.grid.crs))));
  const rows = p.sheets.map((s) => el('tr', { 'data-scale': s.scale },
    el('th', {}, s.scale_text),
    s.names
      ? el('td', {}, nameButton(s), ' ',
        ...['cyrillic', 'latin', 'old'].filter((k) => s.names[k]).map((k) => copyButton(s.names[k], k)))
      : el('td', { class: 'names', title: s.none }, t('none'))));
  section.append(el('h2', {}, t('point')), coords, el('h2', {}, t('sheets')), el('table', { id: 'sheets' }, ...rows));
}

async function showPoint(lon, lat) {
  const r = await api('/api/sheet', { lon: lon.toFixed(7), lat: lat.toFixed(7), datum: 'wgs84', spelling: state.spelling });
  showPointAnswer(await r.json());
}

function showPointAnswer(p) {
  showMessage('');
  lastPoint = p;
  drawPoint();
  renderPoint(p);
}

function drawPoint() {
  pointLayer.clearLayers();
  if (!lastPoint) return;
  const lon = nearLon(lastPoint.wgs84.lon, map.getCenter().lng);
  L.circleMarker([lastPoint.wgs84.lat, lon], { radius: 5, color: '#1f5fbf', interactive: false }).addTo(pointLayer);
}

// --- a sheet ----------------------------------------------------------------

function renderSheet(s) {
  const section = $('sheet');
  section.replaceChildren();
  if (!s) {
    section.hidden = true;
    return;
  }
  section.hidden = false;
  const corner = (key, lon, lat) => el('tr', {},
    el('th', {}, t(key)),
    el('td', {}, `${t('sk42')} ${formatDegrees(lat, 'lat')} ${formatDegrees(lon, 'lon')}`, el('br'),
      `${t('wgs84')} ${formatDegrees(s.wgs84[key][1], 'lat')} ${formatDegrees(s.wgs84[key][0], 'lon')}`));
  const k = s.sk42;
  section.append(
    el('h2', {}, `${t('sheet')} `, el('span', { id: 'sheet-name' }, s.name), ` (${s.scale_text})`),
    el('p', { class: 'names' }, ...['cyrillic', 'latin', 'old'].filter((x) => s.names[x])
      .flatMap((x) => [s.names[x], ' ', copyButton(s.names[x], x), ' '])),
    el('h2', {}, t('corners')),
    el('table', { id: 'corners' }, corner('nw', k.west, k.north), corner('ne', k.east, k.north),
      corner('se', k.east, k.south), corner('sw', k.west, k.south)),
    el('h2', {}, t('neighbours')),
    el('p', { id: 'neighbours' }, ...s.neighbours.flatMap((n) => [nameButton(n), ' '])));
}

async function selectSheet(name, fit) {
  const r = await api('/api/bounds', { name, spelling: state.spelling });
  showSheetAnswer(await r.json(), fit);
}

function showSheetAnswer(s, fit) {
  showMessage('');
  lastSheet = s;
  state.sheet = s.names.cyrillic;
  drawSelected();
  renderSheet(s);
  if (fit) map.fitBounds(selected.getBounds(), { padding: [40, 40] });
  updateHash();
}

function drawSelected() {
  selected.clearLayers();
  if (lastSheet) selected.addData(besideView(lastSheet.outline, map.getCenter().lng));
}

// --- search -----------------------------------------------------------------

async function search(q) {
  const r = await api('/api/search', { q, spelling: state.spelling });
  const j = await r.json();
  if (j.kind === 'point') {
    showPointAnswer(j);
    map.setView([j.wgs84.lat, j.wgs84.lon], Math.max(map.getZoom(), 10));
  } else {
    showSheetAnswer(j, true);
  }
}

// --- covers -----------------------------------------------------------------

function renderCover() {
  const box = $('cover-result');
  box.replaceChildren();
  if (!lastCover) return;
  const downloads = el('p', { class: 'downloads' }, `${t('download')}: `,
    ...['geojson', 'kml', 'gpkg', 'csv'].map((f) => el('button', {
      type: 'button', 'data-format': f, onclick: () => reported(download(f)),
    }, f === 'gpkg' ? 'GeoPackage' : f.toUpperCase())));
  const listed = lastCover.sheets.slice(0, MAX_LISTED);
  box.append(
    el('p', { id: 'cover-count' }, `${lastCover.count} ${t('count')}`),
    el('p', { id: 'cover-sheets' }, ...listed.flatMap((s) => [nameButton(s), ' ']),
      listed.length < lastCover.sheets.length ? '…' : ''),
    downloads);
}

function coverParams(format) {
  const p = new URLSearchParams({ spelling: state.spelling, format });
  p.append('scale', String(currentScale()));
  return p;
}

async function cover(body) {
  coverBody = body;
  const post = { method: 'POST', body, headers: { 'Content-Type': 'application/octet-stream' } };
  const list = await api('/api/cover', coverParams('json'), post);
  lastCover = await list.json();
  lastCover.scale = currentScale();
  renderCover();
  lastCoverShapes = null;
  coverLayer.clearLayers();
  if (lastCover.count <= MAX_DRAWN) {
    const shapes = await api('/api/cover', coverParams('geojson'), post);
    lastCoverShapes = await shapes.json();
    drawCover();
  }
  showMessage('');
}

function drawCover() {
  coverLayer.clearLayers();
  if (!lastCoverShapes) return;
  L.geoJSON(besideView(lastCoverShapes, map.getCenter().lng), {
    interactive: false, style: { color: '#1e8449', weight: 2, fillColor: '#1e8449', fillOpacity: 0.1 },
  }).addTo(coverLayer);
}

async function download(format) {
  const r = await api('/api/cover', coverParams(format), { method: 'POST', body: coverBody });
  const name = /filename="([^"]+)"/.exec(r.headers.get('Content-Disposition') || '')?.[1] || `sheets.${format}`;
  const url = URL.createObjectURL(await r.blob());
  const a = el('a', { href: url, download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

let drawing = false;
const drawControl = new L.Control.Draw({
  draw: { polyline: false, circle: false, marker: false, circlemarker: false, rectangle: {}, polygon: {} },
});
map.addControl(drawControl);
map.on('draw:drawstart', () => { drawing = true; });
map.on('draw:drawstop', () => { setTimeout(() => { drawing = false; }, 0); });
map.on('draw:created', (e) => {
  coverLayer.clearLayers();
  reported(cover(JSON.stringify(e.layer.toGeoJSON())));
});

const mapElement = $('map');
mapElement.addEventListener('dragover', (e) => {
  e.preventDefault();
  mapElement.classList.add('dropping');
});
mapElement.addEventListener('dragleave', () => mapElement.classList.remove('dropping'));
mapElement.addEventListener('drop', (e) => {
  e.preventDefault();
  mapElement.classList.remove('dropping');
  const file = e.dataTransfer && e.dataTransfer.files[0];
  if (file) reported(file.text().then(cover));
});
$('file').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) reported(file.text().then(cover));
});

// --- the interface ----------------------------------------------------------

function updateHash() {
  const c = map.getCenter();
  state.lat = c.lat;
  state.lon = ((((c.lng + 180) % 360) + 360) % 360) - 180;
  state.zoom = map.getZoom();
  history.replaceState(null, '', formatState(state));
  $('permalink').href = location.href;
}

function applyLanguage() {
  document.documentElement.lang = state.lang;
  document.title = `nomen: ${t('title')}`;
  for (const e of document.querySelectorAll('[data-i18n]')) e.textContent = t(e.dataset.i18n);
  for (const e of document.querySelectorAll('[data-i18n-placeholder]')) e.placeholder = t(e.dataset.i18nPlaceholder);
  $('lang').value = state.lang;
  const select = $('scale');
  select.replaceChildren(el('option', { value: 'auto' }, t('auto')),
    ...scales.map((s) => el('option', { value: String(s.scale) }, s.scale_text)));
  select.value = String(state.scale);
  buildLayerControl();
  renderPoint(lastPoint);
  renderSheet(lastSheet);
  renderCover();
}

$('search').addEventListener('submit', (e) => {
  e.preventDefault();
  const q = $('q').value.trim();
  if (q) reported(search(q));
});
$('scale').addEventListener('change', (e) => {
  state.scale = e.target.value === 'auto' ? 'auto' : Number(e.target.value);
  updateHash();
  reported(refreshGrid());
});
$('spelling').addEventListener('change', (e) => {
  state.spelling = e.target.value;
  updateHash();
  reported(refreshGrid());
  if (lastPoint) reported(showPoint(lastPoint.wgs84.lon, lastPoint.wgs84.lat));
  if (state.sheet) reported(selectSheet(state.sheet, false));
});
$('lang').addEventListener('change', (e) => {
  state.lang = e.target.value;
  applyLanguage();
  updateHash();
});
map.on('click', (e) => {
  if (drawing) return;
  const lon = ((((e.latlng.lng + 180) % 360) + 360) % 360) - 180;
  reported(showPoint(lon, e.latlng.lat));
});
map.on('moveend', () => {
  updateHash();
  // The view may have moved by a turn (past 180°, or jumped back by the
  // map): what is drawn follows it.
  drawPoint();
  drawSelected();
  drawCover();
  reported(refreshGrid());
});

async function start() {
  $('spelling').value = state.spelling;
  const r = await api('/api/scales', {});
  const j = await r.json();
  scales = j.scales;
  maxSheets = j.max_sheets;
  if (state.scale !== 'auto' && !scales.some((s) => s.scale === state.scale)) state.scale = 'auto';
  applyLanguage();
  updateHash();
  await Promise.all([
    reported(loadOutlines()),
    reported(refreshGrid()),
    state.sheet ? reported(selectSheet(state.sheet, false)) : null,
  ]);
  document.body.dataset.ready = '1';
}

// For the browser tests: the map and its layers.
window.nomenPage = { map, gridLayer, selected, coverLayer, state, AUTO_SCALES, coverBody: () => coverBody };
reported(start());
