// Converts a text file into a PDF with the installed Quorvel library.
#include <iostream>

#include <quorvel/converter.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: convert TEXT PDF\n";
        return 2;
    }
    quorvel::ConversionOptions options;
    options.font = "Courier";
    options.information.title = "Converted by the example";
    const quorvel::ConversionResult result = quorvel::convertFile(argv[1], argv[2], options);
    if (!result.completed) {
        std::cerr << result.message << "\n";
        return 1;
    }
    std::cout << result.pages << " pages\n";
}
