// A file written beside its target and put in the target's place only once
// it is whole, so that a failed write leaves what was there as it was.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "auto/socket_file.h"

namespace pm::automation {

class ReplacementFile {
public:
    // Creates a new, empty file in path's directory. Refused, with the
    // reason in why, when something that is not a regular file is at path
    // (a directory, FIFO, socket, device or symbolic link: it is neither
    // opened nor replaced), or when the new file cannot be made. Never
    // blocks.
    static std::optional<ReplacementFile> create(const std::string &path, std::string &why);

    ReplacementFile(ReplacementFile &&other) noexcept;
    ReplacementFile &operator=(ReplacementFile &&) = delete;
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;
    // Removes the new file unless it was committed.
    ~ReplacementFile();

    // The new file, open for writing.
    int fd() const { return fd_.get(); }

    // Closes the new file and renames it over path. FALSE, with the reason
    // in why, if closing fails or something that is not a regular file has
    // come to path meanwhile; the new file is then removed.
    bool commit(std::string &why);

private:
    ReplacementFile(std::string target, std::string temporary, Fd fd)
        : target_(std::move(target)), temporary_(std::move(temporary)), fd_(std::move(fd)) {}

    std::string target_, temporary_;  // temporary_: "" once committed or moved away
    Fd fd_;
};

}  // namespace pm::automation
