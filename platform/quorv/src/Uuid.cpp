#include "quorv/Uuid.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

TVX::UString UUID_create()
{
    // A generator is not to be shared by threads that call at the same time.
    thread_local boost::uuids::random_generator generator;
    std::string text = "{" + boost::uuids::to_string(generator()) + "}";
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return TVX::UString(text);
}
