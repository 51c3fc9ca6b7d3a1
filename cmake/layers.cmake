# Each layer's headers are reached through a folder of links that holds only that layer's folders, and a
# target sees the folders of the layers it links and nothing above them: an upward include (domain
# reaching into data, data into features) fails to compile instead of waiting for a test to notice.
function(vovavev_layer target)
  set(root "${PROJECT_BINARY_DIR}/layers/${target}")
  file(MAKE_DIRECTORY "${root}")
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
