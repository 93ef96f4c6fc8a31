#include "framework/ui_thread.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

// GTK starts when a display is there; the tests that need one skip without it. The
// test thread holds the default main context for the whole run, as the application's
// UI thread does while its loop runs.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init_check(nullptr, nullptr);
    g_main_context_acquire(g_main_context_default());
    framework::mark_ui_thread();
    return RUN_ALL_TESTS();
}
