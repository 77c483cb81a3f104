// served_file.h: reading a file that the simulator serves from one of its folders: a regular file of the
// folder itself, never a link, FIFO or device.
#pragma once

#include <string>

enum class FileReading { kRead, kMissing, kNotRegular };

// Reads the file `name` (a plain name, no folder) of `folder` into `bytes`. A symbolic link (wherever it
// points), a FIFO, a device or a folder is not opened for reading: kNotRegular. kMissing when there is no
// such entry or it cannot be read.
FileReading ReadServedFile(const std::string& folder, const std::string& name, std::string& bytes);
