/*
 * Starts a program with posix_spawn and talks to it through two pipes. The constructor spawns the
 * child and keeps the parent's pipe ends, the read methods block on the child's output, and wait()
 * closes its input, reaps it and returns its exit status. Read before calling wait(), because that
 * closes the output end too.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace framework::platform::gtk::testing {

// A helper program with pipes on its standard input and output.
class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // Close-on-exec keeps the child from inheriting the parent's ends; the copies made by dup2
        // lose the flag and stay open. A child holding the write end of its own input would never
        // see that input close.
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // While the parent still held output[1], a read could never reach the end of the output.
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }
    ~ChildProcess() { wait(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Everything up to the first line break (or to the end of the output).
    std::string read_line() {
        std::string line;
        char c;
        while (read(m_output, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    std::string read_all() {
        std::string text;
        char buffer[4096];
        for (ssize_t count; (count = read(m_output, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }
    // Closes its input, which ends the owning modes, and returns the exit status.
    int wait() {
        // Handles are reset to -1 once used, so a second call, such as the destructor's, only
        // returns the saved status.
        if (m_input >= 0) {
            close(m_input);
            m_input = -1;
        }
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
        }
        if (m_output >= 0) {
            close(m_output);
            m_output = -1;
        }
        return m_status;
    }

  private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_status = -1;
};

} // namespace framework::platform::gtk::testing
