#pragma once

#include "core/model/errors.h"

namespace corvelle {

class RelinkError : public Error {
public:
    enum class Kind { notAVideo, copyFailed };

    // "“<name>” isn't a video Wendlow can open."
    static RelinkError notAVideo(const QString &fileName);
    // "Couldn't copy the file into the project. <description>"
    static RelinkError copyFailed(const QString &description);

    Kind kind() const noexcept { return m_kind; }

private:
    RelinkError(Kind kind, QString message);
    Kind m_kind;
};

} // namespace corvelle
