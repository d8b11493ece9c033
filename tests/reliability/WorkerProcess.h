#pragma once
// A running zvelta_store_worker (see store_worker.cpp): started with fork and exec, its
// standard input and output connected to the test, killed when the test lets go of it.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The long mode of the tests that repeat a random race: ZVELTA_NIGHTLY=1.
inline bool Nightly() {
    const char* nightly = std::getenv("ZVELTA_NIGHTLY");
    return nightly && std::string(nightly) == "1";
}

#ifndef ZVELTA_STORE_WORKER
#error "the build names the worker binary in ZVELTA_STORE_WORKER"
#endif

// The build names the worker relative to the test binary's folder, so that no compile command
// holds a path of one checkout and the compiler cache serves every other.
inline std::string WorkerPath() {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0)
        return ZVELTA_STORE_WORKER;
    self.resize(static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + ZVELTA_STORE_WORKER;
}

class WorkerProcess {
public:
    explicit WorkerProcess(const std::vector<std::string>& arguments) {
        ::signal(SIGPIPE, SIG_IGN); // a worker that ended must not end the test with it
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        std::vector<std::string> words{WorkerPath()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            std::_Exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        toWorker_ = input[1];
        fromWorker_ = output[0];
        if (pid_ < 0)
            ADD_FAILURE() << "no fork";
    }
    ~WorkerProcess() {
        if (pid_ > 0 && !waited_) {
            Kill();
            Wait();
        }
        CloseInput();
        if (fromWorker_ >= 0)
            ::close(fromWorker_);
    }
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Waits for the worker's next '.'; false when it ended first (or took a minute).
    bool AwaitTick() {
        pollfd ready{fromWorker_, POLLIN, 0};
        char dot = 0;
        return ::poll(&ready, 1, 60000) == 1 && ::read(fromWorker_, &dot, 1) == 1 && dot == '.';
    }
    // Lets a waiting worker go on.
    void Go() {
        const char line = '\n';
        EXPECT_EQ(::write(toWorker_, &line, 1), 1);
    }
    void CloseInput() {
        if (toWorker_ >= 0)
            ::close(toWorker_);
        toWorker_ = -1;
    }
    void Kill() {
        if (pid_ > 0 && !waited_)
            ::kill(pid_, SIGKILL);
    }
    // The wait status of the ended worker.
    int Wait() {
        if (pid_ <= 0)
            return -1;
        if (!waited_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            waited_ = true;
        }
        return status_;
    }
    // "exited 0", "killed by signal 9", ...
    static std::string Describe(int status) {
        if (WIFEXITED(status))
            return "exited " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return "killed by signal " + std::to_string(WTERMSIG(status));
        return "status " + std::to_string(status);
    }

private:
    pid_t pid_ = -1;
    int toWorker_ = -1;
    int fromWorker_ = -1;
    int status_ = 0;
    bool waited_ = false;
};
