"""The plugin: the Processing provider and the map tool with its panel."""

import os

from qgis.core import QgsApplication
from qgis.PyQt.QtCore import Qt
from qgis.PyQt.QtGui import QIcon
from qgis.PyQt.QtWidgets import QAction

from .maptool import SheetMapTool, SheetPanel
from .provider import MapSheetsProvider


class MapSheetsPlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None
        self.action = None
        self.panel = None
        self.tool = None

    def initProcessing(self):  # noqa: N802
        self.provider = MapSheetsProvider()
        QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()
        self.panel = SheetPanel(self.iface.mainWindow())
        self.iface.addDockWidget(Qt.RightDockWidgetArea, self.panel)
        self.panel.hide()
        self.tool = SheetMapTool(self.iface.mapCanvas(), self.panel)
        icon = QIcon(os.path.join(os.path.dirname(__file__), "icon.svg"))
        self.action = QAction(icon, "Map sheets of a point", self.iface.mainWindow())
        self.action.setCheckable(True)
        self.action.triggered.connect(self.activate)
        self.tool.setAction(self.action)
        self.iface.addToolBarIcon(self.action)
        self.iface.addPluginToMenu("Map sheets", self.action)

    def activate(self):
        self.iface.mapCanvas().setMapTool(self.tool)
        self.panel.show()

    def unload(self):
        if self.provider:
            QgsApplication.processingRegistry().removeProvider(self.provider)
        if self.action:
            self.iface.removePluginMenu("Map sheets", self.action)
            self.iface.removeToolBarIcon(self.action)
        if self.tool and self.iface.mapCanvas().mapTool() is self.tool:
            self.iface.mapCanvas().unsetMapTool(self.tool)
        if self.panel:
            self.iface.removeDockWidget(self.panel)
            self.panel.deleteLater()
