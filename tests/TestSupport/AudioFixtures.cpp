#include "TestSupport/AudioFixtures.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

bool runTool(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool writeSpokenWav(const std::string& text, const std::filesystem::path& path)
{
    const std::filesystem::path raw = path.string() + ".flite.wav";
    const bool ok = runTool({"flite", "-voice", "kal16", "-t", text, "-o", raw.string()})
        && runTool({"sox", raw.string(), "-r", "16000", "-c", "1", "-b", "16", path.string()});
    std::filesystem::remove(raw);
    return ok;
}

std::vector<float> readSamples16kMono(const std::filesystem::path& wav)
{
    const std::filesystem::path raw = wav.string() + ".raw";
    std::vector<float> samples;
    if (!runTool({"sox", wav.string(), "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw",
                  raw.string()}))
        return samples;
    std::ifstream in(raw, std::ios::binary);
    std::int16_t value = 0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        samples.push_back(value / 32768.0f);
    std::filesystem::remove(raw);
    return samples;
}

namespace {
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}
}

double wordErrorRate(const std::string& reference, const std::string& recognised)
{
    const auto ref = words(reference);
    const auto hyp = words(recognised);
    if (ref.empty())
        return hyp.empty() ? 0.0 : 1.0;
    std::vector<std::size_t> previous(hyp.size() + 1);
    std::vector<std::size_t> current(hyp.size() + 1);
    for (std::size_t j = 0; j <= hyp.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= ref.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= hyp.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1);
            current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    return static_cast<double>(previous[hyp.size()]) / ref.size();
}
