#pragma once
// Which environment variable a connection may hand its secret to an agent
// in. The value lands in the environment of the agent and of everything it
// starts, and the name often comes from an agent's proposal: the name alone
// must say that it holds a service's secret or identifier, or be one of the
// few addresses an application reads for itself, and nothing may act on it
// but the user's own code. variable_conexion.cpp explains the rule.

#include <optional>
#include <string>
#include <string_view>

namespace sorvenia::Conexiones {

// Why `nombre` may not carry a connection's secret into an agent's
// environment, as a finished Spanish sentence that names it and says which
// names are accepted; nothing when it may. A name passes when it is one of
// the application's own addresses (guardaDireccion), when its last word says
// it holds a secret or an identifier (STRIPE_SECRET_KEY, TWILIO_ACCOUNT_SID),
// or when it is one of the few one-word names a database client reads for
// its account (PGPASSWORD); and never when it says where some other program
// connects (GITLAB_HOST, PGHOST, LIBVIRT_DEFAULT_URI), when a shell, the
// loader, a runtime, a package manager, a build tool, a network library or
// an agent acts on it, nor when it names a package source or a certificate
// store.
std::optional<std::string> variableRechazada(std::string_view nombre);

// Whether `nombre` is one of the few addresses an application reads for its
// own database, cache, search or error reports (DATABASE_URL, REDIS_URL,
// SENTRY_DSN, SUPABASE_URL...): the only addresses a connection may hold.
// Its value must be a network address (direccionRechazada), and the
// confirmation shows it instead of hiding it as a secret.
bool guardaDireccion(std::string_view nombre);

}  // namespace sorvenia::Conexiones
