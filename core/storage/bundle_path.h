#pragma once

#include <QString>

#include <optional>

namespace corvelle::BundlePath {

// Bundle-relative file names come from project.json and are therefore outside input. Every reader and
// writer of such a name goes through resolve(), which is the one place that keeps them inside the bundle:
// - an empty name, an absolute name, a NUL character or any ".." component is rejected ("." is fine);
// - a name that resolves to the bundle folder itself is rejected;
// - the deepest part of the path that exists (the file itself, or the nearest existing parent folder) must
//   have its canonical location inside the canonical bundle folder, so a symlink cannot lead out of it;
//   a dangling symlink on the way is rejected, because writing through it would create a file elsewhere.
// Returns the absolute path inside the bundle, or nothing when the name is rejected.
std::optional<QString> resolve(const QString &bundleFolder, const QString &relativeName);

// True when a bundle-relative name passes the lexical rules alone (no file-system access).
bool isSafeRelativeName(const QString &relativeName);

} // namespace corvelle::BundlePath
