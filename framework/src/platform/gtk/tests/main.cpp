#include <gtest/gtest.h>
#include <gtk/gtk.h>

// GTK starts when a display is there; the tests that need one skip without it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init_check(nullptr, nullptr);
    return RUN_ALL_TESTS();
}
