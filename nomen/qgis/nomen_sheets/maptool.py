"""The map tool: a click on the canvas shows the point's sheets at every
scale in a panel, from which a name is copied."""

import nomen
from qgis.core import QgsCoordinateReferenceSystem, QgsCoordinateTransform, QgsProject
from qgis.gui import QgsMapToolEmitPoint
from qgis.PyQt.QtCore import Qt
from qgis.PyQt.QtWidgets import (QApplication, QDockWidget, QLabel, QListWidget, QListWidgetItem, QPushButton,
                                 QVBoxLayout, QWidget)

SK42 = QgsCoordinateReferenceSystem("EPSG:4284")


def sheet_lines(point, crs, transform_context):
    """(heading, [(scale text, name)]) of a point on crs: its SK-42
    coordinates and its sheet at every scale ('' where the scale has none)."""
    p = QgsCoordinateTransform(crs, SK42, transform_context).transform(point)
    sheets = nomen.sheets(p.x(), p.y())
    heading = f"SK-42 {p.x():.6f}, {p.y():.6f}"
    return heading, [(nomen.scale_text(s), sheet.name if sheet else "") for s, sheet in sheets.items()]


class SheetPanel(QDockWidget):
    def __init__(self, parent=None):
        super().__init__("Map sheets", parent)
        self.setObjectName("MapSheetsPanel")
        body = QWidget()
        layout = QVBoxLayout(body)
        self.heading = QLabel("Click on the map")
        self.list = QListWidget()
        self.copy = QPushButton("Copy name")
        self.copy.clicked.connect(self.copy_name)
        self.list.itemDoubleClicked.connect(lambda item: self.copy_name())
        layout.addWidget(self.heading)
        layout.addWidget(self.list)
        layout.addWidget(self.copy)
        self.setWidget(body)

    def show_point(self, heading, lines):
        self.heading.setText(heading)
        self.list.clear()
        for scale, name in lines:
            item = QListWidgetItem(f"{scale}\t{name}")
            item.setData(Qt.UserRole, name)
            self.list.addItem(item)
        if self.list.count():
            self.list.setCurrentRow(self.list.count() - 1)

    def copy_name(self):
        """Puts the selected sheet's name on the clipboard; returns it."""
        item = self.list.currentItem()
        name = item.data(Qt.UserRole) if item else ""
        if name:
            QApplication.clipboard().setText(name)
        return name


class SheetMapTool(QgsMapToolEmitPoint):
    def __init__(self, canvas, panel):
        super().__init__(canvas)
        self.panel = panel
        self.canvasClicked.connect(self.clicked)

    def clicked(self, point, button):
        crs = self.canvas().mapSettings().destinationCrs()
        try:
            heading, lines = sheet_lines(point, crs, QgsProject.instance().transformContext())
        except nomen.Error as e:
            heading, lines = str(e), []
        self.panel.show_point(heading, lines)
        self.panel.show()
