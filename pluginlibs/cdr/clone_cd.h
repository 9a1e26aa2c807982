// CloneCD images: .ccd (the table of contents), .img (raw sectors from
// LBA 0) and an optional .sub (96 bytes of sub-channel per sector).
#pragma once

#include <memory>
#include <string>

#include "disc.h"

namespace cdr {

// path names the .ccd. Throws DiscError.
std::unique_ptr<Disc> loadCloneCd(const std::string& path, Warnings& warnings);

}  // namespace cdr
