#include "Question.h"

#include <algorithm>
#include <cctype>
#include <ostream>

namespace zeq::tool
{

namespace
{
bool isYes (std::string answer)
{
    answer.erase (std::remove_if (answer.begin(), answer.end(), [] (unsigned char c) { return std::isspace (c); }),
                  answer.end());
    std::transform (answer.begin(), answer.end(), answer.begin(), [] (unsigned char c) { return std::tolower (c); });
    return answer == "y" || answer == "yes";
}
} // namespace

Answer askOnTerminal (Environment& env, const std::string& question)
{
    // Only an answer typed after the question counts. What was typed before is dropped before
    // the question is shown rather than after, so that nothing typed once it shows is lost.
    if (env.discardTypedAhead)
        env.discardTypedAhead();
    // Asked on the terminal's standard error: standard output may be a file or a pipe, where a
    // question nobody sees would look like a hang.
    env.err << question;
    env.err.flush();
    const auto answer = env.readAnswer ? env.readAnswer() : std::nullopt;
    if (! answer.has_value())
        env.err << "\n"; // the input ended or a signal came: the prompt's line ends here
    if (env.stop.requested())
        return Answer::stopped;
    return answer.has_value() && isYes (*answer) ? Answer::yes : Answer::no;
}

} // namespace zeq::tool
