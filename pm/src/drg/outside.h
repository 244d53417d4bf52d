// Drops on other programs: the drag services play the target's part of
// the rendering conversation for them.
//
// The program under the pointer names a file to save one item as, or
// takes a list of files; each item's source is asked, exactly as a target
// of our own asks it, to prepare (DM_RENDERPREPARE when the item wants it)
// and to render (DM_RENDER) into a file of the private directory, in the
// first mechanism and format the item offers, and its DM_RENDERCOMPLETE
// decides whether the file was written. A file named for a save is
// reserved in its folder first, under a free name (see saved_file.h), and
// filled from the rendered one.
// Every item's conversation then ends with DM_ENDCONVERSATION, also one
// that was never asked for, and the drop's hold on the DRAGINFO and its
// string handles go, as a target of our own lets go of them. All of it
// runs on a thread of its own, so that no side ever waits for a render.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "disp/backend.h"
#include "pm/drg.h"

namespace pm::drg::outside {

// The file name offered for an item: its target name (else its source
// name) as a name is shown (bytes that are not UTF-8 read as Latin-1,
// controls as their pictures, bidirectional controls as "�"), '/' as
// '_', no leading '.', at most 255 bytes with ".txt" at the end.
std::string fileNameFor(const DRAGITEM &item);

// What a drag of these items offers other programs: one item the file it
// would be saved as, several their files in a new directory of the
// private directory (made here). nullopt when nothing can be offered.
std::optional<disp::OutsideOffer> offerFor(PDRAGINFO pdinfo);

// The directory of this process that files for other programs are written
// into: made on first use under $XDG_RUNTIME_DIR (else the temporary
// directory), mode 0700, and removed with all it holds when the process
// exits. Empty (error set) when it cannot be made.
std::string privateDirectory();

// A new empty file of the private directory, to render a direct save
// into; empty (error set) when it cannot be made.
std::string newPrivateFile();

// Starts the thread for a drop of pdinfo on another program with this
// offer; it touches the DRAGINFO only once the saver is asked (give the
// target's hold first). The object window that plays the target, and the
// saver the back end asks; hwnd 0 (error set) when no thread could be
// started.
struct Started {
    HWND hwnd = 0;
    std::shared_ptr<disp::OutsideSaver> saver;
};
Started startDrop(PDRAGINFO pdinfo, const disp::OutsideOffer &offer);

}  // namespace pm::drg::outside
