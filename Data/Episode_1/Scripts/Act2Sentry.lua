-- Act 2's sentry (the Metramat "Sentry"): its attack, which raises the alarm,
-- lasts until something ends it, and an attacking sentry neither sees her nor
-- lets its alert fall. The alarm's timeline calls this 5 s after the alarm:
-- the sentry guards its spot again.
global function SentryOnGuard()
    FindNodeByName("Sentry:0"):SetBehaviour("guard")
end
