/*
 * Compiles, once, the JSON class, its containers and the serializer that json_instanciado.h
 * declares extern.
 */
#include "comun/json_instanciado.h"

template class nlohmann::basic_json<>;
template class std::vector<nlohmann::json>;
template class std::map<std::string, nlohmann::json, std::less<>>;
template class nlohmann::detail::serializer<nlohmann::json>;
