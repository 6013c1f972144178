-- The checks every corpus program makes, loaded by each as its first line:
--   local eq, err = dofile(T.corpus .. "checks.lua")
-- eq(got, want, what) fails at its caller's line unless got == want; err(code) runs the code as a chunk named
-- "t" and returns the error it raised, failing at its caller's line when it raised none.
local function eq(a, b, what)
  if a ~= b then error(tostring(what) .. ": expected " .. tostring(b) .. ", got " .. tostring(a), 2) end
end
local function err(code)
  local f = assert(loadstring(code, "=t"))
  local ok, m = pcall(f)
  if ok then error("no error from " .. code, 2) end
  return m
end
return eq, err
