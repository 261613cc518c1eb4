# The resources of a Windows executable: our icon (made at build time from
# the SVG one) and a version block in Simplified Chinese and English, both
# from the project's one version.
set(QOV_ICON ${PROJECT_BINARY_DIR}/qov-unpacker.ico)
set(QOV_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/linux/qov-unpacker.svg)
add_custom_command(OUTPUT ${QOV_ICON}
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-icon.sh ${QOV_ICON_SVG} ${QOV_ICON}
  DEPENDS ${QOV_ICON_SVG} ${PROJECT_SOURCE_DIR}/scripts/make-icon.sh
  COMMENT "Making the Windows icon")
add_custom_target(qov_icon DEPENDS ${QOV_ICON})
set(QOV_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(QOV_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)

# qov_windows_resources(TARGET FILE_NAME "中文说明" "English description" [EXTRA_RC_LINES])
function(qov_windows_resources target fileName descriptionZh descriptionEn)
  set(QOV_FILE_NAME ${fileName})
  set(QOV_DESCRIPTION_ZH ${descriptionZh})
  set(QOV_DESCRIPTION_EN ${descriptionEn})
  set(QOV_EXTRA_RESOURCES "${ARGN}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/resources.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${QOV_ICON})
  add_dependencies(${target} qov_icon)
endfunction()
