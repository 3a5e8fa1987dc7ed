# The forms of every folder, compiled by uic into one place, since headers of one
# folder (the main window's form, for one) are included by the others.
set(karvello_form_files
  AboutDialog.ui
  CadDocFrame.ui
  CustomTesselationDialog.ui
  MainWindow.ui
  MeshOptimizationDialog.ui
  ModelingToolsDialog.ui
  ModifyVolumeDialog.ui
  PointCloudMesherDialog.ui
  PolyDocFrame.ui
  PreferencesDialog.ui
  PrimitivesDialog.ui
  RegionInfoDialog.ui
  UserDefinedRegionsDialog.ui
  volumeBuilderDialog.ui)
list(TRANSFORM karvello_form_files PREPEND ${PROJECT_SOURCE_DIR}/resources/forms/)
qt5_wrap_ui(karvello_form_headers ${karvello_form_files})
add_custom_target(karvello_forms DEPENDS ${karvello_form_headers})
