# The icons are vector drawings (resources/icons, drawn by scripts/make-icons.py) that Qt renders
# at build time, each at the size it is shown at, into the resource file the program carries.
find_package(Qt5 5.15 REQUIRED COMPONENTS Svg)
add_executable(karvello_icon_renderer ${PROJECT_SOURCE_DIR}/resources/IconRenderer.cpp)
target_link_libraries(karvello_icon_renderer PRIVATE Qt5::Svg Qt5::Gui)

set(karvello_icon_folder ${PROJECT_SOURCE_DIR}/resources/icons)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${karvello_icon_folder}/icons.txt)
file(STRINGS ${karvello_icon_folder}/icons.txt karvello_icon_lines)
set(karvello_icon_drawings ${karvello_icon_folder}/icons.txt)
set(karvello_icon_images)
set(karvello_qrc_files)
foreach(entry IN LISTS karvello_icon_lines)
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 0 drawing)
  list(GET fields 1 image)
  list(APPEND karvello_icon_drawings ${karvello_icon_folder}/${drawing})
  list(APPEND karvello_icon_images ${PROJECT_BINARY_DIR}/resources/images/${image})
  string(APPEND karvello_qrc_files "        <file>images/${image}</file>\n")
endforeach()
add_custom_command(OUTPUT ${karvello_icon_images}
  # A sanitized build's leak check would fail the build on Qt's own start-up allocations.
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:karvello_icon_renderer>
          ${karvello_icon_folder} ${PROJECT_BINARY_DIR}/resources/images
  DEPENDS karvello_icon_renderer ${karvello_icon_drawings}
  COMMENT "Rendering the icons")
file(WRITE ${PROJECT_BINARY_DIR}/resources/karvello.qrc.new
  "<RCC>\n    <qresource prefix=\"/Karvello\">\n${karvello_qrc_files}    </qresource>\n</RCC>\n")
file(COPY_FILE ${PROJECT_BINARY_DIR}/resources/karvello.qrc.new ${PROJECT_BINARY_DIR}/resources/karvello.qrc
  ONLY_IF_DIFFERENT)
qt5_add_resources(karvello_resource_sources ${PROJECT_BINARY_DIR}/resources/karvello.qrc)
