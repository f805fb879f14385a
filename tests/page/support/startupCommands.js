// The ten commands of the page's start-up load, in the order they are sent.
export const STARTUP_COMMANDS = [
  'init_db',
  'get_companies',
  'get_persons',
  'get_events',
  'get_today_events',
  'get_assets',
  'get_attachments',
  'get_all_relationships',
  'get_custom_types',
  'get_entity_relationships',
]
