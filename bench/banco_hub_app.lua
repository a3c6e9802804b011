-- wrk's request for bench/banco_hub_app.sh: an MCP "ping" as a JSON-RPC
-- POST, the same bytes to every server. The hub's token goes in an
-- "Authorization: Bearer" line taken from BANCO_TOKEN (so it is on no
-- command line), which the SDK's server ignores. BANCO_MANTENER=1 adds
-- "Connection: keep-alive"; otherwise the request says nothing of its
-- connection, as wrk sends by default. No request() or response() function
-- is defined for a measured run, so wrk sends its one prepared request
-- without calling into Lua.
--
-- A measured run ends with one line:
--   RESULTADO <requests/s> <p50 µs> <p99 µs> <connect> <read> <write> <timeout> <status>
-- the last five being wrk's error counts (status: answers other than 2xx
-- and 3xx). The percentiles are read from the histogram wrk's --latency
-- prints.
--
-- With BANCO_COMPROBAR=1 every answer is checked instead (status 200 and
-- the ping's empty result in the body), ending with
--   COMPROBADO <answers> <wrong ones> <the first wrong one>

wrk.method = "POST"
wrk.body = '{"jsonrpc":"2.0","id":1,"method":"ping"}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Accept"] = "application/json, text/event-stream"
local token = os.getenv("BANCO_TOKEN")
if token and token ~= "" then wrk.headers["Authorization"] = "Bearer " .. token end
if os.getenv("BANCO_MANTENER") == "1" then wrk.headers["Connection"] = "keep-alive" end

if os.getenv("BANCO_COMPROBAR") == "1" then
  -- setup and done run in wrk's main Lua state, response in each thread's.
  local hilos = {}
  function setup(hilo) table.insert(hilos, hilo) end

  respuestas, malas, primera = 0, 0, ""
  function response(estado, _, cuerpo)
    respuestas = respuestas + 1
    if estado ~= 200 or not cuerpo:find('"result":{}', 1, true) then
      malas = malas + 1
      if primera == "" then primera = estado .. " " .. cuerpo:gsub("%s+", " "):sub(1, 200) end
    end
  end

  function done()
    local total, mal, ejemplo = 0, 0, ""
    for _, hilo in ipairs(hilos) do
      total = total + hilo:get("respuestas")
      mal = mal + hilo:get("malas")
      if ejemplo == "" then ejemplo = hilo:get("primera") end
    end
    io.write(string.format("COMPROBADO %d %d %s\n", total, mal, ejemplo))
  end
else
  function done(resumen, latencia)
    local e = resumen.errors
    io.write(string.format("RESULTADO %.0f %.0f %.0f %d %d %d %d %d\n",
      resumen.requests / (resumen.duration / 1e6), latencia:percentile(50), latencia:percentile(99),
      e.connect, e.read, e.write, e.timeout, e.status))
  end
end
