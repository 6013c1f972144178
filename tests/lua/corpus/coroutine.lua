-- Coroutine library: statuses, values through resume and yield, wrap, errors, and waits.
local eq = dofile(T.corpus .. "checks.lua")

local co = coroutine.create(function(a, b)
  eq(coroutine.status(coroutine.running()), "running", "status inside")
  local c = coroutine.yield(a + b)
  local d, e = coroutine.yield(c * 2)
  return d + e, "end"
end)
eq(type(co), "thread", "create")
eq(coroutine.status(co), "suspended", "fresh")
local ok, v = coroutine.resume(co, 1, 2)
eq(ok, true, "first resume")
eq(v, 3, "first yield")
eq(coroutine.status(co), "suspended", "after yield")
ok, v = coroutine.resume(co, 5)
eq(v, 10, "second yield")
local ok2, s, tag = coroutine.resume(co, 3, 4)
eq(s, 7, "return value")
eq(tag, "end", "second return value")
eq(coroutine.status(co), "dead", "dead")
ok, v = coroutine.resume(co)
eq(ok, false, "resume dead")
eq(v, "cannot resume dead coroutine", "dead message")
eq(coroutine.running(), nil, "main thread is not a coroutine")

-- the resumer reads "normal"; a coroutine resuming itself reads "running"
local outer
outer = coroutine.create(function()
  local inner = coroutine.create(function()
    eq(coroutine.status(outer), "normal", "normal")
    local okr, m = coroutine.resume(outer)
    eq(m, "cannot resume normal coroutine", "resume normal")
    return "inner"
  end)
  local oki, r = coroutine.resume(inner)
  eq(r, "inner", "nested result")
  local okself, mself = coroutine.resume(outer)
  eq(mself, "cannot resume running coroutine", "resume running")
  return "outer"
end)
eq(select(2, coroutine.resume(outer)), "outer", "outer")

-- errors inside a coroutine kill it and come back as false and the message
local bad = coroutine.create(function() local x = nil; return x.field end)
ok, v = coroutine.resume(bad)
eq(ok, false, "error status")
eq(T.endswith(v, "attempt to index local 'x' (a nil value)"), true, "error message: " .. tostring(v))
eq(coroutine.status(bad), "dead", "dead after an error")
local thrown = {}
ok, v = coroutine.resume(coroutine.create(function() error(thrown) end))
eq(v, thrown, "error object")

-- wrap: values straight through, errors raised with the caller's position
local gen = coroutine.wrap(function(n) for i = 1, n do coroutine.yield(i) end return "last" end)
eq(gen(3), 1, "wrap 1")
eq(gen(), 2, "wrap 2")
eq(gen(), 3, "wrap 3")
eq(gen(), "last", "wrap return")
local okw, mw = pcall(gen)
eq(T.endswith(mw, "cannot resume dead coroutine"), true, "wrap dead: " .. mw)
local failing = coroutine.wrap(function() error("boom", 0) end)
local okf, mf = pcall(function() local r = failing() return r end)
eq(T.find(mf, ": boom"), true, "wrap error gets a position: " .. mf)
local tablewrap = coroutine.wrap(function() error(thrown) end)
eq(select(2, pcall(tablewrap)), thrown, "wrap error object unchanged")

-- yields across a protected call or a metamethod are refused
local across = coroutine.create(function() return pcall(coroutine.yield, 1) end)
ok, v, s = coroutine.resume(across)
eq(v, false, "pcall around yield")
eq(s, "attempt to yield across metamethod/C-call boundary", "yield across pcall")
local meta = setmetatable({}, { __index = function() return coroutine.yield(1) end })
ok, v = coroutine.resume(coroutine.create(function() return meta.x end))
eq(ok, false, "yield in metamethod")
eq(T.endswith(v, "attempt to yield across metamethod/C-call boundary"), true, "metamethod message")

-- many values through resume and yield
local many = coroutine.create(function(...) return select("#", coroutine.yield(...)) end)
ok, v = coroutine.resume(many, unpack({}, 1, 200))
eq(ok, true, "200 values in")
eq(select("#", coroutine.resume(many, unpack({}, 1, 300))), 2, "300 values back")

-- the second yield kind: wrap does not pass a wait on, its next call continues the wait
local waiting = coroutine.wrap(function(x) T.wait(1) return x, "waited" end)
eq(select("#", waiting("a")), 0, "first call returns nothing while waiting")
local w1, w2 = waiting("ignored")
eq(w1, "a", "second call gets the body's result")
eq(w2, "waited", "and all of them")
local waitco = coroutine.create(function() T.wait(3) return "over" end)
local okr, mr = pcall(coroutine.resume, waitco)
eq(okr, false, "resume of a waiting coroutine under a protected call")
eq(mr, "attempt to yield2 across metamethod/C-call boundary", "yield2 boundary")
eq(coroutine.status(waitco), "yield2", "the coroutine stays waiting")

-- chains of coroutines end with an error, not a crash
local function nest(n)
  local c = coroutine.wrap(function() return nest(n + 1) end)
  return c()
end
local okn, mn = pcall(nest, 1)
eq(okn, false, "endless chain")
eq(T.find(mn, "C stack overflow"), true, "chain message: " .. tostring(mn))

return "done"
