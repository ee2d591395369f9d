"""The Processing algorithms of the "Map sheets" provider.

Every algorithm moves geometries to SK-42 (EPSG:4284, the datum the sheets
are drawn on) and sheet outlines back with QgsCoordinateTransform in the
context's transformation context, the project's choice of datum
transformations, and reports which transformation it used. nomen's command
line and nomen.to_sk42 use EPSG:5044 for WGS 84; a project that names
that transformation gets the same sheets near the borders.
"""

import nomen
from qgis.core import (
    QgsCoordinateReferenceSystem,
    QgsCoordinateTransform,
    QgsFeature,
    QgsFeatureSink,
    QgsField,
    QgsFields,
    QgsGeometry,
    QgsPalLayerSettings,
    QgsPointXY,
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingLayerPostProcessorInterface,
    QgsProcessingParameterEnum,
    QgsProcessingParameterExtent,
    QgsProcessingParameterFeatureSink,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterNumber,
    QgsProcessingParameterString,
    QgsVectorLayerSimpleLabeling,
    QgsWkbTypes,
)
from qgis.PyQt.QtCore import QCoreApplication, QVariant

SK42 = QgsCoordinateReferenceSystem("EPSG:4284")
SCALES = list(nomen.SCALES)
SCALE_NAMES = [nomen.scale_text(s) for s in SCALES]
SPELLINGS = ["cyrillic", "latin", "old"]
SPELLING_NAMES = ["Cyrillic, as printed on the maps", "Latin letters", "as the old programs print it"]


def tr(text):
    return QCoreApplication.translate("MapSheets", text)


def to_sk42(crs, context, feedback):
    """The transformation from crs to SK-42, reported to the user."""
    t = QgsCoordinateTransform(crs, SK42, context.transformContext())
    if crs != SK42:
        details = t.instantiatedCoordinateOperationDetails()
        feedback.pushInfo(tr("{} to SK-42: {}").format(crs.authid() or crs.description(), details.name or "?"))
    return t


def sheet_fields():
    fields = QgsFields()
    fields.append(QgsField("name", QVariant.String))
    fields.append(QgsField("name_latin", QVariant.String))
    fields.append(QgsField("scale", QVariant.Int))
    for k in ("west", "south", "east", "north"):
        fields.append(QgsField(k, QVariant.Double))
    return fields


def outline_feature(sheet, fields, back, densify):
    """The sheet's outline moved from SK-42 by `back`, with its attributes."""
    ring = [back.transform(QgsPointXY(x, y)) for x, y in sheet.outline(densify)]
    f = QgsFeature(fields)
    f.setGeometry(QgsGeometry.fromPolygonXY([ring]))
    f.setAttributes([sheet.name, sheet.latin, sheet.scale, *sheet.bounds])
    return f


def cover_wkt(geometries):
    """One WKT text of SK-42 geometries, at full precision."""
    parts = [g.asWkt(17) for g in geometries if g is not None and not g.isEmpty()]
    if not parts:
        raise QgsProcessingException(tr("There is no geometry to cover."))
    return parts[0] if len(parts) == 1 else "GEOMETRYCOLLECTION ({})".format(", ".join(parts))


class _Algorithm(QgsProcessingAlgorithm):
    def group(self):
        return ""

    def groupId(self):  # noqa: N802
        return ""

    def createInstance(self):  # noqa: N802
        return type(self)()

    def _raise(self, e):
        raise QgsProcessingException(str(e)) from e


class SheetOfEachPoint(_Algorithm):
    INPUT, SCALE, SPELLING, FIELD, OUTPUT = "INPUT", "SCALE", "SPELLING", "FIELD", "OUTPUT"

    def name(self):
        return "sheetofeachpoint"

    def displayName(self):  # noqa: N802
        return tr("Sheet of each point")

    def shortHelpString(self):  # noqa: N802
        return tr("Adds the name of the map sheet that holds each point, at a scale and in a spelling, to a copy "
                  "of a point layer. Points are moved to SK-42 through the project's transformations. A point "
                  "with no sheet at the scale (inside a polar cap, or an empty geometry) gets no name.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFeatureSource(self.INPUT, tr("Points"),
                                                              [QgsProcessing.TypeVectorPoint]))
        self.addParameter(QgsProcessingParameterEnum(self.SCALE, tr("Scale"), SCALE_NAMES,
                                                     defaultValue=SCALES.index(25000)))
        self.addParameter(QgsProcessingParameterEnum(self.SPELLING, tr("Spelling"), SPELLING_NAMES, defaultValue=0))
        self.addParameter(QgsProcessingParameterString(self.FIELD, tr("Field"), defaultValue="sheet"))
        self.addParameter(QgsProcessingParameterFeatureSink(self.OUTPUT, tr("Points with sheets"),
                                                            QgsProcessing.TypeVectorPoint))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        source = self.parameterAsSource(parameters, self.INPUT, context)
        scale = SCALES[self.parameterAsEnum(parameters, self.SCALE, context)]
        spelling = SPELLINGS[self.parameterAsEnum(parameters, self.SPELLING, context)]
        field = self.parameterAsString(parameters, self.FIELD, context)
        fields = QgsFields(source.fields())
        if fields.indexOf(field) >= 0:
            raise QgsProcessingException(tr("The layer has a field {} already.").format(field))
        fields.append(QgsField(field, QVariant.String))
        sink, dest = self.parameterAsSink(parameters, self.OUTPUT, context, fields, source.wkbType(),
                                          source.sourceCrs())
        t = to_sk42(source.sourceCrs(), context, feedback)
        features = list(source.getFeatures())
        lon, lat, named = [], [], []
        for f in features:
            g = f.geometry()
            points = [] if g.isEmpty() else g.asMultiPoint() if g.isMultipart() else [g.asPoint()]
            if len(points) > 1:
                raise QgsProcessingException(tr("Feature {}: a multipoint of {} points; split it first "
                                                "(Multipart to singleparts).").format(f.id(), len(points)))
            named.append(bool(points))
            p = t.transform(points[0]) if points else QgsPointXY(0, 0)
            lon.append(p.x())
            lat.append(p.y())
        try:
            names = nomen.names(lon, lat, scale, spelling=spelling, errors="coerce").tolist()
        except nomen.Error as e:
            self._raise(e)
        for i, f in enumerate(features):
            if feedback.isCanceled():
                break
            out = QgsFeature(fields)
            out.setGeometry(f.geometry())
            out.setAttributes(f.attributes() + [names[i] if named[i] else None])
            sink.addFeature(out, QgsFeatureSink.FastInsert)
            feedback.setProgress(100 * (i + 1) / max(len(features), 1))
        return {self.OUTPUT: dest}


class SheetsCoveringLayer(_Algorithm):
    INPUT, SCALES, DENSIFY, OUTPUT = "INPUT", "SCALES", "DENSIFY", "OUTPUT"

    def name(self):
        return "sheetscoveringlayer"

    def displayName(self):  # noqa: N802
        return tr("Sheets covering a layer")

    def shortHelpString(self):  # noqa: N802
        return tr("The map sheets at one or several scales whose outlines meet the features of a layer (points, "
                  "tracks, areas), as a polygon layer on the layer's CRS with the fields name, name_latin, scale "
                  "and the SK-42 bounds west, south, east, north. Outlines have a vertex every Densify degrees, "
                  "so that their edges follow their meridians and parallels on any CRS.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFeatureSource(self.INPUT, tr("Layer"),
                                                              [QgsProcessing.TypeVectorAnyGeometry]))
        self.addParameter(QgsProcessingParameterEnum(self.SCALES, tr("Scales"), SCALE_NAMES, allowMultiple=True,
                                                     defaultValue=[SCALES.index(100000)]))
        self.addParameter(QgsProcessingParameterNumber(self.DENSIFY, tr("Densify (degrees)"),
                                                       QgsProcessingParameterNumber.Double, 0.25, minValue=1e-4))
        self.addParameter(QgsProcessingParameterFeatureSink(self.OUTPUT, tr("Sheets"),
                                                            QgsProcessing.TypeVectorPolygon))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        source = self.parameterAsSource(parameters, self.INPUT, context)
        scales = [SCALES[i] for i in self.parameterAsEnums(parameters, self.SCALES, context)]
        densify = self.parameterAsDouble(parameters, self.DENSIFY, context)
        crs = source.sourceCrs()
        t = to_sk42(crs, context, feedback)
        geometries = []
        for f in source.getFeatures():
            g = QgsGeometry(f.geometry())
            if not g.isEmpty():
                g.transform(t)
                geometries.append(g)
        return write_sheets(self, parameters, context, feedback, cover_wkt(geometries), scales, crs, densify)


def write_sheets(alg, parameters, context, feedback, wkt, scales, crs, densify, labelled=False):
    fields = sheet_fields()
    sink, dest = alg.parameterAsSink(parameters, alg.OUTPUT, context, fields, QgsWkbTypes.Polygon, crs)
    back = QgsCoordinateTransform(SK42, crs, context.transformContext())
    try:
        sheets = [s for scale in scales for s in nomen.cover(wkt, scale)]
    except nomen.Error as e:
        raise QgsProcessingException(str(e)) from e
    feedback.pushInfo(tr("{} sheets").format(len(sheets)))
    for i, s in enumerate(sheets):
        if feedback.isCanceled():
            break
        sink.addFeature(outline_feature(s, fields, back, densify), QgsFeatureSink.FastInsert)
        feedback.setProgress(100 * (i + 1) / max(len(sheets), 1))
    if labelled and context.willLoadLayerOnCompletion(dest):
        context.layerToLoadOnCompletionDetails(dest).setPostProcessor(NameLabels.create())
    return {alg.OUTPUT: dest}


class NameLabels(QgsProcessingLayerPostProcessorInterface):
    """Labels a loaded sheet layer with the names."""

    instance = None

    def postProcessLayer(self, layer, context, feedback):  # noqa: N802
        settings = QgsPalLayerSettings()
        settings.fieldName = "name"
        settings.placement = QgsPalLayerSettings.OverPoint
        layer.setLabeling(QgsVectorLayerSimpleLabeling(settings))
        layer.setLabelsEnabled(True)
        layer.triggerRepaint()

    @staticmethod
    def create():
        # Processing keeps no reference of its own: one lives here.
        NameLabels.instance = NameLabels()
        return NameLabels.instance


class SheetGridOfExtent(_Algorithm):
    EXTENT, SCALE, DENSIFY, OUTPUT = "EXTENT", "SCALE", "DENSIFY", "OUTPUT"

    def name(self):
        return "sheetgridofextent"

    def displayName(self):  # noqa: N802
        return tr("Sheet grid of an extent")

    def shortHelpString(self):  # noqa: N802
        return tr("The map sheets at a scale that meet an extent (the map canvas, a layer's, or one typed), as "
                  "a polygon layer on the extent's CRS, labelled with the names when it is loaded.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterExtent(self.EXTENT, tr("Extent")))
        self.addParameter(QgsProcessingParameterEnum(self.SCALE, tr("Scale"), SCALE_NAMES,
                                                     defaultValue=SCALES.index(100000)))
        self.addParameter(QgsProcessingParameterNumber(self.DENSIFY, tr("Densify (degrees)"),
                                                       QgsProcessingParameterNumber.Double, 0.25, minValue=1e-4))
        self.addParameter(QgsProcessingParameterFeatureSink(self.OUTPUT, tr("Sheet grid"),
                                                            QgsProcessing.TypeVectorPolygon))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        crs = self.parameterAsExtentCrs(parameters, self.EXTENT, context)
        if not crs.isValid():
            crs = context.project().crs() if context.project() else SK42
        extent = self.parameterAsExtent(parameters, self.EXTENT, context, crs)
        scale = SCALES[self.parameterAsEnum(parameters, self.SCALE, context)]
        densify = self.parameterAsDouble(parameters, self.DENSIFY, context)
        # The extent's edges get a hundred vertices each, so that the area
        # stays what it is on its own CRS when it is moved to SK-42.
        w, s, e, n = extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()
        steps = [k / 100 for k in range(101)]
        ring = ([QgsPointXY(w + (e - w) * k, s) for k in steps] + [QgsPointXY(e, s + (n - s) * k) for k in steps] +
                [QgsPointXY(e - (e - w) * k, n) for k in steps] + [QgsPointXY(w, n - (n - s) * k) for k in steps])
        area = QgsGeometry.fromPolygonXY([ring])
        area.transform(to_sk42(crs, context, feedback))
        return write_sheets(self, parameters, context, feedback, cover_wkt([area]), [scale], crs, densify,
                            labelled=True)


ALGORITHMS = (SheetOfEachPoint, SheetsCoveringLayer, SheetGridOfExtent)
