// A new file in a folder another program names for a drop (a file
// manager's direct save): the name is taken there by exclusive creation
// before anything is rendered, and the file is filled through the
// descriptor of that creation. So nothing that is at the name already (a
// user's file, a link to one, live or dangling, a FIFO) is ever opened for
// writing, truncated or replaced, and nothing another process puts there
// meanwhile receives the table.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "core/fd.h"

namespace pm::drg::outside {

// The file name with " (n)" before its extension, for the n-th file of one
// name ("Orders.txt", "Orders (2).txt"; a name without an extension, or
// one that starts with its only '.', gets it at the end). The part before
// the number is cut, at the start of a character, so that the whole stays
// within a file name's 255 bytes.
std::string numberedName(const std::string &name, int n);

class SavedFile {
public:
    // Takes path's name in path's folder or, when the folder has something
    // of that name already, the first free "name (2).ext", "name (3).ext"...
    // (see numberedName). nullopt, with the thread's last error set, when
    // the folder cannot be opened or written, the name is no file name, or
    // no number up to a thousand is free.
    static std::optional<SavedFile> reserve(const std::string &path);

    SavedFile(SavedFile &&) noexcept = default;
    SavedFile &operator=(SavedFile &&) = delete;
    SavedFile(const SavedFile &) = delete;
    SavedFile &operator=(const SavedFile &) = delete;
    // Removes the reserved file unless it was filled (see discard).
    ~SavedFile();

    // The path of the file reserved.
    const std::string &path() const { return path_; }

    // Copies the file at from into the reserved file and closes it. FALSE,
    // with the thread's last error set, when the copy or the close fails
    // (the reserved file is then removed) or when the name no longer names
    // the reserved file (what came there instead is left alone).
    bool fill(const std::string &from);

    // Removes the reserved file, if its name still names it.
    void discard();

private:
    SavedFile(Fd folder, std::string name, std::string path, Fd file, dev_t dev, ino_t ino)
        : folder_(std::move(folder)),
          name_(std::move(name)),
          path_(std::move(path)),
          file_(std::move(file)),
          dev_(dev),
          ino_(ino) {}
    bool stillNamesIt() const;

    Fd folder_;
    std::string name_, path_;
    Fd file_;  // closed once filled or discarded
    dev_t dev_;
    ino_t ino_;
};

}  // namespace pm::drg::outside
