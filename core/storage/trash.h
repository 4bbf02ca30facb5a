#pragma once

#include <QString>

namespace corvelle::Trash {

// Moves a file or folder to the freedesktop trash, the one way anything of ours goes there. An item on
// the home's device goes to the home trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash), made with its
// missing parent folders when needed; an item on another device goes to that device's trash:
// $topdir/.Trash/$uid when $topdir/.Trash is a real folder with the sticky bit, else $topdir/.Trash-$uid,
// made when missing. The item's .trashinfo (Path percent-encoded, DeletionDate) is created first under a
// name no other item has (O_EXCL), then the item is renamed beside it without replacing anything.
//
// Returns the path the item now has in the trash, checked to be there. Throws FileSystemError with the
// reason alone ("It doesn't exist.", the system's reason) and leaves the item where it was, with no
// .trashinfo of it left behind.
QString moveToTrash(const QString &path);

// The home trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash without a usable $XDG_DATA_HOME.
QString homeTrash();

} // namespace corvelle::Trash
