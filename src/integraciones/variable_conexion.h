#pragma once
// Which environment variable a connection may hand its secret to an agent
// in. The value lands in the environment of the agent and of everything it
// starts, the name often comes from an agent's proposal, and the user only
// sees the name in the alert: the name alone must say that it holds a
// service's secret, identifier or address, and nothing may act on it but
// the user's own code. variable_conexion.cpp explains the rule.

#include <optional>
#include <string>
#include <string_view>

namespace sorvenia::Conexiones {

// Why `nombre` may not carry a connection's secret into an agent's
// environment, as a finished Spanish sentence that names it and says which
// names are accepted; nothing when it may. A name passes when its last word
// says it holds a secret, an identifier or an address (STRIPE_SECRET_KEY,
// TWILIO_ACCOUNT_SID, DATABASE_URL), or it is one of the few one-word names
// a database client reads for its own connection (PGPASSWORD); and never
// when a shell, the loader, a runtime, a package manager, a build tool, a
// network library or an agent acts on it, nor when it names a package source
// or a certificate store.
std::optional<std::string> variableRechazada(std::string_view nombre);

}  // namespace sorvenia::Conexiones
