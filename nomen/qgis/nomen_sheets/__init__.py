"""Map sheets: a QGIS plugin over the nomen module."""


def classFactory(iface):  # noqa: N802 - the name QGIS calls
    from .plugin import MapSheetsPlugin

    return MapSheetsPlugin(iface)
