# qov-fuzz-seeds: writes the seed corpora of the fuzz targets with our own
# writer and picture builders. Included by the fuzz build and by the tests,
# which replay the targets over the seeds.
add_executable(qov-fuzz-seeds ${PROJECT_SOURCE_DIR}/fuzz/SeedCorpus.cpp)
target_include_directories(qov-fuzz-seeds PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(qov-fuzz-seeds PRIVATE qov_archive)
