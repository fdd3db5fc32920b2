#include "shell/run.hpp"

int main(int argc, char** argv) {
    tolvenar::keep_launch_arguments(argc, argv);
    return tolvenar::main();
}
