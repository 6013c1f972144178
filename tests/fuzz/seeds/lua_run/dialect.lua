global counter
handler OnEvent(n) "docstring of the handler"
  counter = (counter or 0) + n
  return self
end
local bob = { say = function(self, who, text) return who .. text end }
local line = bob:: hello there
global function twice(x) "doubles" return x * 2 end
return OnEvent(bob, 2), twice(counter), line, (bob:: again
)
