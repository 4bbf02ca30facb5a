#pragma once

#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "core/storage/project_bundle.h"

#include "../document/document_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvelle::test {

// A central state with a project of one clip of `seconds` (no media) open in the editor.
struct EditorFixture {
    BundleFixture bundle;
    std::unique_ptr<AppState> app;

    explicit EditorFixture(double seconds = 120, const std::function<void(Project &)> &adjust = {})
        : bundle(seconds, adjust)
        , app(std::make_unique<AppState>(AppServices {}))
    {
        app->open(bundle.bundle);
    }
    ProjectDocument &doc() { return *app->document(); }
};

} // namespace corvelle::test
