/* Second launches of two builds side by side, handed to one running instance:
 * the CPU time and peak memory of one forwarding launch, round by round in
 * turns, then bursts of many launches started at once, as a file manager
 * does with many selected files.
 *
 * Usage: bench-second-launch NEW BASELINE FIRST_STDOUT FOLDER [ROUNDS] [BURST]
 * NEW and BASELINE are the two launchers; a Tolvenar already runs and writes
 * its standard output to FIRST_STDOUT, where each handed-over path must show
 * up exactly once; FOLDER is where the vault paths handed over point (none
 * need exist). Every launch must end with status 0.
 *
 * CPU time and peak resident memory come from wait4 for that one process;
 * the ratios are NEW / BASELINE within a round. Bursts: wall time from the
 * fork of each launcher to its end, the number past 20 s, and how many paths
 * the running instance received once each. The load average is printed
 * beside every figure: the machine is shared. */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Usage {
    double cpu_ms = 0;
    double peak_mib = 0;
    double wall_ms = 0;
    int status = -1;
};

struct Subject {
    std::string name;
    std::string binary;
};

double load_average() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

pid_t spawn(const std::string& binary, const std::string& vault) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(binary.c_str(), binary.c_str(), vault.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

double milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// What wait4 said of a child that ended just now.
Usage usage_of(int status, const rusage& usage, Clock::time_point started) {
    return Usage{milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime),
                 static_cast<double>(usage.ru_maxrss) / 1024.0,
                 std::chrono::duration<double, std::milli>(Clock::now() - started).count(),
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

Usage run_once(const std::string& binary, const std::string& vault) {
    const auto started = Clock::now();
    const pid_t child = spawn(binary, vault);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return usage_of(status, usage, started);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string spread(std::vector<double> values, int decimals) {
    std::sort(values.begin(), values.end());
    char text[128];
    std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals, values.front(), decimals,
                  median(values), decimals, values.back());
    return text;
}

// How often each of these lines stands in the file.
std::map<std::string, int> count_lines(const std::string& file,
                                       const std::vector<std::string>& wanted) {
    std::map<std::string, int> counts;
    for (const std::string& line : wanted) {
        counts[line] = 0;
    }
    std::ifstream input(file);
    for (std::string line; std::getline(input, line);) {
        if (const auto found = counts.find(line); found != counts.end()) {
            ++found->second;
        }
    }
    return counts;
}

int failures = 0;

void check_status(const Subject& subject, const Usage& usage) {
    if (usage.status != 0) {
        std::printf("  %s ended with status %d\n", subject.name.c_str(), usage.status);
        ++failures;
    }
}

void burst(const Subject& subject, const std::string& folder, const std::string& first_stdout,
           int size, int number) {
    std::vector<std::string> vaults;
    std::vector<std::string> lines;
    for (int index = 0; index < size; ++index) {
        vaults.push_back(folder + "/burst " + std::to_string(number) + " " + subject.name + " " +
                         std::to_string(index) + ".hvault");
        lines.push_back("[Backend SingleInstance] 收到新实例参数: " + vaults.back());
    }
    const double load_before = load_average();
    std::vector<std::pair<pid_t, Clock::time_point>> children;
    const auto started = Clock::now();
    for (const std::string& vault : vaults) {
        children.emplace_back(spawn(subject.binary, vault), Clock::now());
    }
    // Reaped in the order they end, each with its own start.
    std::vector<Usage> usages;
    std::map<pid_t, Clock::time_point> running(children.begin(), children.end());
    while (!running.empty()) {
        int status = 0;
        rusage usage{};
        const pid_t ended = ::wait4(-1, &status, 0, &usage);
        const auto found = running.find(ended);
        if (found == running.end()) {
            continue;
        }
        usages.push_back(usage_of(status, usage, found->second));
        running.erase(found);
    }
    const double total_s = std::chrono::duration<double>(Clock::now() - started).count();

    // The running instance prints one line for each launch it is handed.
    std::map<std::string, int> counts;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int once = 0;
    int more = 0;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        counts = count_lines(first_stdout, lines);
        once = static_cast<int>(std::count_if(counts.begin(), counts.end(),
                                              [](const auto& entry) { return entry.second == 1; }));
        more = static_cast<int>(std::count_if(counts.begin(), counts.end(),
                                              [](const auto& entry) { return entry.second > 1; }));
    } while (once + more < size && Clock::now() < deadline);

    std::vector<double> walls, cpus;
    int failed = 0, past_limit = 0;
    for (const Usage& usage : usages) {
        walls.push_back(usage.wall_ms / 1000);
        cpus.push_back(usage.cpu_ms);
        failed += usage.status != 0;
        past_limit += usage.wall_ms > 20000;
    }
    double cpu_total = 0;
    for (double cpu : cpus) {
        cpu_total += cpu;
    }
    std::printf(
        "  burst %d, %-9s %d launches in %.1f s; each %s s (min / median / max), %d past 20 s, "
        "%d not status 0; CPU %.1f s in all; handed over once %d, more than once %d, never %d "
        "(load %.1f → %.1f)\n",
        number, subject.name.c_str(), size, total_s, spread(walls, 2).c_str(), past_limit, failed,
        cpu_total / 1000, once, more, size - once - more, load_before, load_average());
    if (failed != 0 || once != size) {
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s NEW BASELINE FIRST_STDOUT FOLDER [ROUNDS] [BURST]\n",
                     argv[0]);
        return 2;
    }
    const Subject fresh{"new", argv[1]};
    const Subject baseline{"baseline", argv[2]};
    const std::string first_stdout = argv[3];
    const std::string folder = argv[4];
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 15;
    const int burst_size = argc > 6 ? std::atoi(argv[6]) : 200;

    // One of each first (page cache, the running instance's first hand-off).
    for (const Subject* subject : {&fresh, &baseline}) {
        check_status(*subject, run_once(subject->binary, folder + "/warm-up.hvault"));
    }

    std::printf("one forwarding launch, %d rounds, each build once a round, in turns:\n", rounds);
    std::vector<double> cpu_ratio, memory_ratio, loads;
    std::map<const Subject*, std::vector<double>> cpu, memory, wall;
    for (int round = 0; round < rounds; ++round) {
        std::map<const Subject*, Usage> got;
        const Subject* order[2] = {&fresh, &baseline};
        if (round % 2) {
            std::swap(order[0], order[1]);
        }
        for (const Subject* subject : order) {
            got[subject] = run_once(subject->binary, folder + "/round " + std::to_string(round) +
                                                         " " + subject->name + ".hvault");
            check_status(*subject, got[subject]);
            cpu[subject].push_back(got[subject].cpu_ms);
            memory[subject].push_back(got[subject].peak_mib);
            wall[subject].push_back(got[subject].wall_ms);
        }
        cpu_ratio.push_back(got[&fresh].cpu_ms / got[&baseline].cpu_ms);
        memory_ratio.push_back(got[&fresh].peak_mib / got[&baseline].peak_mib);
        loads.push_back(load_average());
        std::printf(
            "  round %2d: new %.1f ms CPU, %.1f MiB; baseline %.1f ms CPU, %.1f MiB; ratios %.3f, "
            "%.3f (load %.1f)\n",
            round + 1, got[&fresh].cpu_ms, got[&fresh].peak_mib, got[&baseline].cpu_ms,
            got[&baseline].peak_mib, cpu_ratio.back(), memory_ratio.back(), loads.back());
    }
    std::printf("min / median / max, load average %.1f–%.1f on %u cores:\n",
                *std::min_element(loads.begin(), loads.end()),
                *std::max_element(loads.begin(), loads.end()), std::thread::hardware_concurrency());
    for (const Subject* subject : {&fresh, &baseline}) {
        std::printf("  %-9s CPU %s ms, peak memory %s MiB, wall %s ms\n", subject->name.c_str(),
                    spread(cpu[subject], 1).c_str(), spread(memory[subject], 1).c_str(),
                    spread(wall[subject], 1).c_str());
    }
    const auto verdict = [](double value) { return value <= 0.1 ? "holds" : "MISSED"; };
    std::printf("  new ÷ baseline, CPU time:    %s [≤ 0.10: %s]\n", spread(cpu_ratio, 3).c_str(),
                verdict(median(cpu_ratio)));
    std::printf("  new ÷ baseline, peak memory: %s [≤ 0.10: %s]\n", spread(memory_ratio, 3).c_str(),
                verdict(median(memory_ratio)));

    if (burst_size > 0) {
        std::printf("%d launches started at once, each build twice, in turns:\n", burst_size);
        burst(fresh, folder, first_stdout, burst_size, 1);
        burst(baseline, folder, first_stdout, burst_size, 1);
        burst(baseline, folder, first_stdout, burst_size, 2);
        burst(fresh, folder, first_stdout, burst_size, 2);
    }
    if (failures != 0) {
        std::printf(
            "%d failures: launches that did not end with status 0 or paths not handed "
            "over exactly once\n",
            failures);
        return 1;
    }
    return 0;
}
