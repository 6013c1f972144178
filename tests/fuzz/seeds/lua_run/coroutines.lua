local co = coroutine.wrap(function(a, ...) local b = coroutine.yield(a + 1, ...) return b, select('#', ...) end)
local x, y = co(1, 2, 3)
local gen = coroutine.create(function() for i = 1, 3 do coroutine.yield(i) end end)
while coroutine.status(gen) ~= "dead" do coroutine.resume(gen) end
return pcall(coroutine.resume, coroutine.running())
