// A stand-in program for the crash test: saves one settings file in a loop,
// each save a complete state in which every value is the iteration number,
// and writes one byte to descriptor 3 after each save. The test kills it at
// random moments. Arguments: the write directory and "plain" or "merged".

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/cvml/cvml_node.h"
#include "core/resources/resource_manager.h"
#include "core/settings/config.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    g_resources.init(argv[0]);
    if (!g_resources.setWriteDir(argv[1]))
        return 3;
    const bool merged = std::string(argv[2]) == "merged";

    const auto config = std::make_shared<Config>();
    config->load("crash.cvml");
    long iteration = 0;
    if (const std::string last = config->getValue("n"); !last.empty())
        iteration = std::stol(last);

    std::vector<std::string> owned;
    for (int i = 0; i < 16; ++i)
        owned.push_back("k" + std::to_string(i));

    for (;;) {
        const std::string text = std::to_string(++iteration);
        config->setValue("n", text);
        config->setList("items", {text, text, text});
        const auto state = CVMLNode::create("state", true);
        for (const auto& key : owned)
            state->writeAt(key, text);
        config->setNode("state", state);
        // Large enough that writing the file takes a while.
        config->setValue("padding", std::string(1 << 18, char('a' + iteration % 26)));

        const bool saved = merged ? config->saveAsync({{"state", 1}}, owned) && config->waitForSave() : config->save();
        if (!saved)
            return 4;
        const char tick = 1;
        if (::write(3, &tick, 1) != 1)
            return 5;
    }
}
