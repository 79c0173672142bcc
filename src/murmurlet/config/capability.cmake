# The application's capability and the access data built from it. Included
# from this folder's CMakeLists.txt.
add_library(murmurlet_capability STATIC ${CMAKE_CURRENT_LIST_DIR}/main_capability.cpp)
target_link_libraries(murmurlet_capability PUBLIC vireo_access)
vireo_target(murmurlet_capability)
