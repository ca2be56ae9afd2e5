// The emulated ZEQ-470's records as JSON, for the end-to-end scripts (read with jq), the gadget
// program's report file and the tests' failure messages: every packet, every session with its
// sections and problems, and whether the stream was accepted. Section data is summarised by its
// checks, not included.
//
// Pure functions of a copy of the records (DeviceModel::report()): no lock, any thread.
#pragma once

#include "ModelReport.h"

#include <string>

namespace zeq::emulator
{

/** The report as JSON text, indented by two spaces. */
std::string modelReportJson (const ModelReport& report);

/** Writes modelReportJson and a newline to path, replacing the file. False when the file cannot
    be written. */
bool writeModelReportJson (const ModelReport& report, const std::string& path);

} // namespace zeq::emulator
