#pragma once
// Unpacks a .tar.gz into an empty folder, streaming through zlib: ustar and GNU tar
// (long names, pax path records) with regular files, folders and symbolic links that stay
// inside the folder. Anything else (absolute paths, '..', links leading out, hard links,
// devices, pipes, an entry written through a link) refuses the whole archive.
#include <cstdint>
#include <string>

namespace kelvo::update {

struct UnpackLimits {
    uint64_t unpacked_bytes_max = 2ull * 1024 * 1024 * 1024;  // all files together
    uint64_t entries_max = 100'000;
};

// Empty on success, else why the archive was refused (the folder then holds a partial tree
// that the caller removes).
std::string unpack_tar_gz(const std::string& archive_path, const std::string& folder, const UnpackLimits& limits);

}  // namespace kelvo::update
