/*
 * Starts a program found on the search path, without a shell, and captures what it prints through
 * a pipe.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumvo::testing {

// The status stays -1 when the pipe or the program could not be started, and also when a signal
// ended the program.
struct ProgramResult {
    int exit_status = -1;
    std::string output;
};

// Runs a program to its end and collects its standard output; standard error is left
// to the test's own log.
inline ProgramResult run_program(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output survives the exec, while O_CLOEXEC closes both original
    // pipe ends in the child.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go before reading, or the loop below would never see the end
    // of the output.
    close(pipe_fds[1]);
    ProgramResult result;
    if (spawned != 0) {
        close(pipe_fds[0]);
        return result;
    }
    char buffer[65536];
    for (ssize_t count; (count = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // otherwise block forever.
    waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace lumvo::testing
