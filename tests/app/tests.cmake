# The architecture: no folder of src/ includes a header of a folder above it.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME app.layers COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_layers.py
         ${CMAKE_SOURCE_DIR})
