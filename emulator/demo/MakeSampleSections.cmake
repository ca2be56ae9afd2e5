# Writes the seven section data files of the demo's sample update file into OUTPUT_DIR:
# section1.bin ... section7.bin, readable text of fixed sizes (about 150 KB in all), the same on
# every build. Usage: cmake -DOUTPUT_DIR=dir -P MakeSampleSections.cmake
if(NOT OUTPUT_DIR)
    message(FATAL_ERROR "OUTPUT_DIR is not set")
endif()
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

set(sizes 40000 32768 24576 20000 16384 12000 8192)
set(k 0)
foreach(size IN LISTS sizes)
    math(EXPR k "${k} + 1")
    set(line "ZEQ-470 sample firmware 1.23, section ${k}: not a real image, for the demo only.\n")
    string(LENGTH "${line}" line_length)
    math(EXPR repeats "${size} / ${line_length} + 1")
    string(REPEAT "${line}" ${repeats} text)
    string(SUBSTRING "${text}" 0 ${size} text)
    file(WRITE "${OUTPUT_DIR}/section${k}.bin" "${text}")
endforeach()
