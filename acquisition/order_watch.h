// The watch on the program folder for the remote-command file Q5KORU.Config (its lines and their
// read: remote_command.h), made by the housekeeping tick. The file is found whatever its case.
//
// The stillness rule: the housekeeping tick reads the file only once its last change lies 1.2 s or
// more in the past by the program's clock; where its time lies ahead of that clock (another
// machine's), only once the ticks have seen it unchanged (the same file, size and time) for 1.2 s.
// It first claims the file by renaming it to a private name in the same folder, so a file is never
// acted on twice, and hands the claimed file to RemoteCommand_Read. The watch keeps which file it
// saw (device and inode): another file renamed over it before it was read is said in the notice,
// since the first is then never read. A controlling program writes the file under another name,
// renames it to Q5KORU.Config when complete, and writes the next order once Q5KORU.Config has gone.
//
// What the watch finds goes to the order's state (order_in_force.h), which it asks one question:
// whether a newer order may be taken now (Order_MayTakeNewer).
#pragma once

#include <string>

namespace q5::acq {

// The housekeeping tick's look at the program folder: a Q5KORU.Config that meets the stillness rule
// is claimed and read once the order's state lets a newer order be taken (Order_MayTakeNewer):
// while a run is under way, or the trigger of the order in force has been pulled and its run starts
// first, the order waits (the notice says so) and is taken at the first look after. Does nothing
// while another remote command is being handled (its boxes let ticks run). A file that cannot be
// claimed is left alone; its name and the system's text go into gCommErrorText once.
void OrderFile_Watch();

// The first part of the watch, which the housekeeping tick makes before it looks at the trigger: the
// order's state learns whether an order file lies in the program folder (Order_FileWaiting), and
// which file it is. Does nothing while a remote command is being handled.
void OrderFile_Look();

// A Q5KORU.Config lies in the program folder, whether or not it holds still yet.
bool OrderFile_Waiting();

// The private name a remote-command file of that folder is claimed under before it is read.
std::string OrderFile_ClaimedPath(const std::string& folder);

}  // namespace q5::acq
