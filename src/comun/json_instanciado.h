#pragma once
// nlohmann::json's class and the containers it is made of, instantiated once
// (json_instanciado.cpp, in tarvel_comun) instead of in every file that uses
// them. Nearly every file of the tree works with JSON, and compiling the same
// hundreds of member functions again in each was a tenth of what the files
// cost. Only an optimisation: a file that does not see these declarations
// instantiates what it uses itself, as before, and the program keeps one copy.

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

// The containers spelled out must be the ones the JSON class uses: a
// declaration for another type would only stop saving work, silently.
static_assert(std::is_same_v<nlohmann::json::array_t, std::vector<nlohmann::json>>);
static_assert(std::is_same_v<nlohmann::json::object_t, std::map<std::string, nlohmann::json, std::less<>>>);

extern template class nlohmann::basic_json<>;
extern template class std::vector<nlohmann::json>;
extern template class std::map<std::string, nlohmann::json, std::less<>>;
extern template class nlohmann::detail::serializer<nlohmann::json>;
