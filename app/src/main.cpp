#include "lib/run.hpp"

int main(int argc, char** argv) {
    return lumvo::run(argc, argv);
}
